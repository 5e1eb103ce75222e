#pragma once
// The import reply as compact JSON, its counting twin, and the size guard.
// The count of a record equals the length of its written text, byte for
// byte, because both walk the record through the same emitters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/result.h"

#include "exchange/records.h"

namespace exchange {

// The largest reply the window takes.
inline constexpr std::uint64_t k_reply_limit = 450'000'000;

// expected_size: the count when the caller has it (the size guard made
// it); without it the record is counted first. Either way the text is
// built in one buffer of the right size.
std::string write_reply(const XlsxOut& book, std::uint64_t expected_size = 0);
std::uint64_t count_reply(const XlsxOut& book);

// Nothing when the reply fits within limit bytes; otherwise the sentence the
// import answers instead. Writes nothing.
std::optional<std::string> reply_too_large(const XlsxOut& book,
                                           std::uint64_t limit = k_reply_limit);
// The same judgement on a count the caller already has, which it can then
// hand to write_reply:
//   auto n = count_reply(book);
//   if (auto refusal = reply_too_large_count(n)) fail with *refusal;
//   answer write_reply(book, n);
std::optional<std::string> reply_too_large_count(std::uint64_t count,
                                                 std::uint64_t limit = k_reply_limit);

// The cells of one sheet of a reply (the text of its `cells` member) as
// records again, in the reply's order: for the tests and tools that read a
// reply on the host.
result<std::vector<XlsxCell>> read_reply_cells(std::string_view cells_text);
// The `cells` of a sheet without cells, as the reply writes it.
std::string empty_reply_cells();

// Single records in the reply's form, for commands that answer one of them.
std::string write_json(const XlsxSheet& v);
std::string write_json(const XlsxCell& v);
std::string write_json(const Calc& v);
std::string write_json(const Defaults& v);
std::string write_json(const PkgName& v);
std::string write_json(const LossItem& v);
std::uint64_t count_json(const XlsxSheet& v);
std::uint64_t count_json(const XlsxCell& v);
std::uint64_t count_json(const Calc& v);

}  // namespace exchange
