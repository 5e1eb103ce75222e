/*
 * Writes a manifest, text parts and base64 assets as one package that takes the place of the file
 * at a path. save_package first makes the manifest text and runs refuse_before_writing, so that
 * bad names and sizes are refused while the disk is untouched. It then streams the entries through
 * a zip_writer into a file_replacement, and commits only once the archive is finished. Assets are
 * decoded piece by piece by decode_asset as the writer asks for them, so a large one is not held
 * decoded as a whole.
 */
#include <set>

#include "container/base64.h"
#include "container/package.h"
#include "container/replace_file.h"
#include "zip/limits.h"
#include "zip/package.h"
#include "plain_reason.h"
#include "container/zip_writer.h"

namespace qiro::container {

namespace {

// The same value with its object members in byte order of their names.
nlohmann::json sorted(const Json& j) {
    // nlohmann::json keeps object members in a sorted map, so equal manifests give equal text
    // whatever order their members came in. Arrays keep their order. Signed and unsigned integers
    // are copied separately, since an unsigned value above INT64_MAX would not survive as int64_t.
    switch (j.type()) {
        case Json::value_t::object: {
            nlohmann::json out = nlohmann::json::object();
            for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = sorted(it.value());
            return out;
        }
        case Json::value_t::array: {
            nlohmann::json out = nlohmann::json::array();
            for (const auto& v : j) out.push_back(sorted(v));
            return out;
        }
        case Json::value_t::string: return j.get_ref<const std::string&>();
        case Json::value_t::boolean: return j.get<bool>();
        case Json::value_t::number_integer: return j.get<int64_t>();
        case Json::value_t::number_unsigned: return j.get<uint64_t>();
        case Json::value_t::number_float: return j.get<double>();
        case Json::value_t::binary: return nlohmann::json::binary(j.get_binary());
        default: return nullptr;
    }
}

uint64_t add_held(uint64_t total, uint64_t size) {
    // Unsigned addition wraps on overflow, which shows as a sum smaller than `total`. The result
    // then sticks at UINT64_MAX, so the comparison with the limit still refuses it.
    return total + size < total ? UINT64_MAX : total + size;
}

std::string too_large(const zip::package_report& report) {
    return "too large to save: " + report.text() +
           " Nothing was written; the file that was there is unchanged.";
}

// Checks made before anything on disk is touched: names, count and sizes.
std::optional<std::string> refuse_before_writing(const std::string& manifest,
                                                 std::string_view mime, const named_texts& parts,
                                                 const named_texts& assets) {
    for (const named_texts* names : {&parts, &assets}) {
        for (const auto& [name, _] : *names) {
            if (zip::entry_name_issue(name) != zip::name_issue::none)
                return name + " is not a usable part name";
            // save_package writes these two entries itself, so a caller's part of the same name
            // would put a second entry under that name.
            if (name == "mimetype" || name == "manifest.json")
                return name + " is a name the package keeps for itself";
        }
    }
    for (const auto& [name, _] : assets)
        if (parts.count(name)) return name + " is given both as a part and as an asset";

    const zip::package_limits limits = zip::own_document_anyway_limits();
    // The 2 is for mimetype and manifest.json: 3 parts and 4 assets make a count of 9.
    uint64_t count = 2 + parts.size() + assets.size();
    if (count > limits.max_parts) return too_large(zip::package_report::too_many(count, limits.max_parts));

    uint64_t total = 0;
    // Checks one entry against its own limit and then adds it to the running `total`, so it must
    // be called exactly once for each entry.
    auto size_one = [&](std::string_view name, uint64_t size) -> std::optional<std::string> {
        uint64_t limit = zip::part_size_limit(limits, name);
        if (size > limit)
            return too_large(zip::package_report::part_too_large(std::string(name), limit, size));
        total = add_held(total, size);
        if (total > limits.total_limit)
            return too_large(zip::package_report::too_large_report(total, limits.total_limit));
        return std::nullopt;
    };
    if (auto r = size_one("mimetype", mime.size())) return r;
    if (auto r = size_one("manifest.json", manifest.size())) return r;
    for (const auto& [name, text] : parts)
        if (auto r = size_one(name, text.size())) return r;
    for (const auto& [name, url] : assets) {
        // An asset's size is worked out from the length of its base64 text, without decoding it. A
        // URL that does not split counts as 0 here; save_package refuses it by name when it
        // reaches it.
        auto split = split_data_url(url);
        if (auto r = size_one(name, split ? base64_decoded_size(split->second) : 0)) return r;
    }
    return std::nullopt;
}

// An asset's bytes, decoded a piece at a time.
produce_fn decode_asset(const std::string& name, std::string_view payload) {
    // The name is copied but the payload is only a view, so the asset's URL must outlive the
    // returned function. Each call starts again from the beginning, which the writer needs when it
    // drops a deflated entry and produces it a second time.
    return [name, payload](const emit_fn& emit) -> std::string {
        // 4 * 2^18 = 1,048,576 characters decode to 786,432 bytes. As a multiple of four, the cut
        // never splits a base64 group, so each piece decodes on its own.
        constexpr size_t piece = 4u << 18;  // characters, a multiple of four
        std::string bytes;
        for (size_t at = 0; at < payload.size() || at == 0; at += piece) {
            std::string_view chunk = payload.substr(at, piece);
            bool last = at + piece >= payload.size();
            base64_fault why;
            bytes.clear();
            // Padding may stand only at the end of the whole payload. An earlier piece ending in
            // "=" would look complete to the decoder, which sees one piece at a time, so it is
            // caught here.
            if (!last && chunk.back() == '=')
                return name + " does not decode: the character at " +
                       std::to_string(at + chunk.find('=')) + " is not base64";
            if (!base64_decode_into(bytes, chunk, &why)) {
                // Positions count from the start of the payload.
                std::string reason = why.reason;
                // The decoder counts from the start of the piece. With `at` = 1,048,576, "at 5" in
                // its reason is rewritten as "at 1048581"; in the first piece the number is
                // already right.
                if (size_t p = reason.find("at "); p != std::string::npos && at > 0) {
                    size_t end = reason.find(' ', p + 3);
                    uint64_t local = std::stoull(reason.substr(p + 3, end - p - 3));
                    reason = reason.substr(0, p + 3) + std::to_string(at + local) + reason.substr(end);
                }
                return name + " does not decode: " + reason;
            }
            // A refusal by the receiver is not a decoding error, so no reason is given: the writer
            // already knows that its sink failed.
            if (!emit(bytes)) return std::string();
            if (payload.empty()) break;
        }
        return std::string();
    };
}

}  // namespace

result<std::string> manifest_text(const Json& manifest) {
    try {
        return sorted(manifest).dump(2);
    } catch (const std::exception& e) {
        return fail(plain_reason(e));
    }
}

result<std::string> save_package(const std::string& path, std::string_view mime,
                                 const Json& manifest, const named_texts& parts,
                                 const named_texts& assets) {
    auto text = manifest_text(manifest);
    if (!text) return fail(text.message());
    if (auto refusal = refuse_before_writing(*text, mime, parts, assets)) return fail(*refusal);

    auto file = file_replacement::begin(path, {.make_folders = true});
    if (!file) return fail(file.message());

    const zip::package_limits limits = zip::own_document_anyway_limits();
    // A part compressed past the ratio an open accepts is stored instead, so
    // that the file always opens again.
    auto over_ratio = [&](uint64_t packed, uint64_t unpacked) {
        return zip::ratio_exceeded(limits, packed, unpacked);
    };
    fd_sink sink(file->fd());
    zip_writer zip(sink);
    // This entry goes first and uncompressed, so the type can be read at a fixed place: the local
    // header takes 30 bytes and the name 8, and the text starts at byte 38.
    if (auto s = zip.add_stored("mimetype", mime); !s) return fail(s.message());
    if (auto s = zip.add_deflated("manifest.json", *text); !s) return fail(s.message());
    for (const auto& [name, body] : parts) {
        std::string_view data = body;
        auto produce = [data](const emit_fn& emit) {
            emit(data);
            return std::string();
        };
        if (auto s = zip.add_deflated(name, produce, over_ratio); !s) return fail(s.message());
    }
    for (const auto& [name, url] : assets) {
        auto split = split_data_url(url);
        if (!split) return fail(name + " is not a base64 data URL");
        if (auto s = zip.add_deflated(name, decode_asset(name, split->second), over_ratio); !s)
            return fail(s.message());
    }
    // finish writes the directory and flushes the sink's buffer, so it has to succeed before
    // commit. The returns above leave without a commit.
    if (auto s = zip.finish(); !s) return fail(s.message());
    if (auto s = file->commit(); !s) return fail(s.message());
    return path;
}

}  // namespace qiro::container
