#include "lifecycle/document_identity.h"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lib/config.h"
#include "lib/json.h"
#include "recent/recent_store.h"

namespace host {

namespace {

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string_view trim(std::string_view s) {
    std::size_t a = s.find_first_not_of(" \t\r\n\f\v");
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n\f\v") - a + 1);
}

// Only a stored false in the suite's prefs.json turns names off.
bool names_in_documents() {
    auto state = suite_state_folder();
    if (!state) return true;
    std::ifstream in(*state + "/prefs.json", std::ios::binary);
    if (!in) return true;
    std::stringstream s;
    s << in.rdbuf();
    Json j = Json::parse(s.str(), nullptr, false);
    if (!j.is_object() || !j.contains("nameInDocuments") || !j["nameInDocuments"].is_boolean())
        return true;
    return j["nameInDocuments"].get<bool>();
}

std::optional<std::string> login_name() {
    for (const char* var : {"USER", "LOGNAME", "USERNAME"}) {
        const char* v = std::getenv(var);
        if (!v) continue;
        std::string_view t = trim(v);
        if (t.empty()) return std::nullopt;
        return std::string(t);
    }
    return std::nullopt;
}

}  // namespace

std::string application_text(std::string_view product, std::string_view version) {
    product = trim(product);
    if (product.size() > 4 && product.substr(0, 4) == "Qiro" && product[4] >= 'A' && product[4] <= 'Z')
        product.remove_prefix(4);
    std::string name, ver;
    for (char c : product)
        if (is_letter_or_digit(c)) name += c;
    for (char c : trim(version))
        if (is_letter_or_digit(c) || c == '.' || c == '+' || c == '-') ver += c;
    if (name.empty()) return "QiroOffice";
    return ver.empty() ? "QiroOffice " + name : "QiroOffice " + name + " " + ver;
}

std::optional<std::string> clean_name(std::string_view text) {
    std::string out;
    std::size_t chars = 0;
    bool gap = false;
    for (std::size_t i = 0; i < text.size() && chars < 255;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        n = std::min(n, text.size() - i);
        bool space = c <= 0x20 || c == 0x7F ||
                     (c == 0xC2 && n == 2 && static_cast<unsigned char>(text[i + 1]) <= 0xA0);
        if (space) {
            gap = !out.empty();
        } else {
            if (gap) {
                out += ' ';
                ++chars;
                gap = false;
                if (chars == 255) break;
            }
            out.append(text.substr(i, n));
            ++chars;
        }
        i += n;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

DocumentIdentity document_identity(std::string_view product) {
    DocumentIdentity id;
    id.application = application_text(product, build_config({}).version);
    if (!names_in_documents()) return id;
    // The account's name comes first once there is an account client.
    std::optional<std::string> name;
    const char* real = g_get_real_name();
    if (real && *real && std::string_view(real) != "Unknown") name = std::string(trim(real));
    if (!name || name->empty()) name = login_name();
    if (name) id.author = clean_name(*name);
    return id;
}

}  // namespace host
