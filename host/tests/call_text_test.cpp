#include <gtest/gtest.h>

#include "lib/call_text.h"

using namespace host;

TEST(CallText, NameAndArgumentsFoundInTheText) {
    struct Case {
        const char* message;
        const char* name;
        const char* args;
    } cases[] = {
        {R"({"cmd":"now_iso","args":{}})", "now_iso", "{}"},
        {R"({"cmd":"now_iso"})", "now_iso", ""},
        {R"({"args":{"path":"a"},"cmd":"read_text"})", "read_text", R"({"path":"a"})"},
        {" {\n \"cmd\" : \"read_text\" ,\t\"args\" : [1, {\"a\": \"]}\"}] } ", "read_text",
         R"([1, {"a": "]}"}])"},
        // Quotes and backslashes inside strings do not end them.
        {R"({"cmd":"write_text","args":{"text":"a\"}b\\","path":"p"}})", "write_text",
         R"({"text":"a\"}b\\","path":"p"})"},
        {R"({"\u0063md":"now_\u0069so","args":null})", "now_iso", "null"},
        // A key given twice keeps its last value.
        {R"({"cmd":"a","cmd":"now_iso","args":1,"args":{"x":2}})", "now_iso", R"({"x":2})"},
        {R"({"cmd":"now_iso","other":[[[]]],"args":true})", "now_iso", "true"},
    };
    for (const auto& c : cases) {
        auto call = scan_call(c.message);
        ASSERT_TRUE(call) << c.message;
        EXPECT_EQ(call->name, c.name) << c.message;
        EXPECT_EQ(call->args, c.args) << c.message;
    }
}

TEST(CallText, OtherShapesAreNoCall) {
    for (const char* message : {
             "", "[]", "\"cmd\"", R"({"cmd":5,"args":{}})", R"({"cmd":null})", R"({"args":{}})",
             R"({"cmd":"a","args":{"t":"open})", R"({"cmd":"a","args":{"t":[1,2}})",
             R"({"cmd":"a"} x)", R"({"cmd":"a",})", R"({"cmd" "a"})", R"({"cmd":"a" "args":1})",
             R"({"cmd":"a\q"})", R"({cmd:"a"})", R"({"cmd":"a","args":})",
         })
        EXPECT_FALSE(scan_call(message)) << message;
}

TEST(CallText, MembersOfAnObject) {
    auto m = object_members(R"({"path":"p","book":{"sheets":[{"name":"}"}]},"remember":true})");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->size(), 3u);
    EXPECT_EQ((*m)[0].key, "path");
    EXPECT_EQ((*m)[0].value, "\"p\"");
    EXPECT_EQ((*m)[1].key, "book");
    EXPECT_EQ((*m)[1].value, R"({"sheets":[{"name":"}"}]})");
    EXPECT_EQ((*m)[2].value, "true");
    EXPECT_TRUE(object_members("{ }")->empty());
    EXPECT_FALSE(object_members("5"));
}
