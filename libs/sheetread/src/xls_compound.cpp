// The compound file around an xls workbook: libgsf finds the workbook
// stream, which is read whole under the binary part limit.

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstring>

#include "xls_book.h"

namespace qiro::sheetread::detail {

namespace {

struct unref {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using gsf_ptr = std::unique_ptr<T, unref>;

bool same_name(const char* a, const char* b) { return a && g_ascii_strcasecmp(a, b) == 0; }

result<std::unique_ptr<workbook>> from_input(GsfInput* input, const read_options& opts) {
    GError* err = nullptr;
    gsf_ptr<GsfInfile> ole(gsf_infile_msole_new(input, &err));
    if (!ole) {
        if (err) g_error_free(err);
        return error{"", "it is not an xls workbook (no readable compound file)"};
    }
    int n = gsf_infile_num_children(ole.get());
    int book = -1;
    bool old_book = false;
    for (int i = 0; i < n; ++i) {
        const char* name = gsf_infile_name_by_index(ole.get(), i);
        if (same_name(name, "Workbook")) book = i;
        if (same_name(name, "Book")) old_book = true;
        if (same_name(name, "EncryptedPackage")) return error{"", password_advice};
    }
    if (book < 0) {
        if (old_book) {
            return error{"Book", "it was saved by Excel 95 or older, which QiroSheet cannot read; "
                                 "save it again in a newer Excel format"};
        }
        return error{"", "it is not an xls workbook (the file holds no workbook stream)"};
    }
    gsf_ptr<GsfInput> stream(gsf_infile_child_by_index(ole.get(), book));
    if (!stream) return error{"Workbook", "the workbook stream cannot be read"};
    gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0 || uint64_t(size) > opts.limits.media_part_limit) {
        return error{"Workbook", "the workbook stream is larger than QiroSheet reads"};
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t at = 0;
    while (at < bytes.size()) {
        size_t chunk = std::min<size_t>(bytes.size() - at, 1 << 20);
        if (!gsf_input_read(stream.get(), chunk, bytes.data() + at)) {
            return error{"Workbook", "the workbook stream is damaged (a sector cannot be read)"};
        }
        at += chunk;
    }
    return open_xls_stream(std::move(bytes), opts);
}

// Excel 4.0 and older wrote a bare BIFF stream with no compound file.
bool old_biff(std::span<const uint8_t> head) {
    return head.size() >= 4 && head[1] <= 0x04 && head[0] == 0x09 &&
           (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04);
}

}  // namespace

bool is_encrypted_package(const std::string& path) {
    gsf_ptr<GsfInput> input(gsf_input_stdio_new(path.c_str(), nullptr));
    if (!input) return false;
    gsf_ptr<GsfInfile> ole(gsf_infile_msole_new(input.get(), nullptr));
    if (!ole) return false;
    for (int i = 0; i < gsf_infile_num_children(ole.get()); ++i) {
        if (same_name(gsf_infile_name_by_index(ole.get(), i), "EncryptedPackage")) return true;
    }
    return false;
}

result<std::unique_ptr<workbook>> open_xls_file(const std::string& path, const read_options& opts) {
    GError* err = nullptr;
    gsf_ptr<GsfInput> input(gsf_input_stdio_new(path.c_str(), &err));
    if (!input) {
        std::string why = err && err->message ? err->message : "it cannot be opened";
        if (err) g_error_free(err);
        return error{"", why};
    }
    uint8_t head[4] = {};
    if (gsf_input_size(input.get()) >= 4 && gsf_input_read(input.get(), 4, head) &&
        old_biff(std::span<const uint8_t>(head, 4))) {
        return error{"", "it was saved by Excel 4.0 or older, which QiroSheet cannot read; "
                         "save it again in a newer Excel format"};
    }
    gsf_input_seek(input.get(), 0, G_SEEK_SET);
    return from_input(input.get(), opts);
}

result<std::unique_ptr<workbook>> open_xls_bytes(std::span<const uint8_t> bytes,
                                                 const read_options& opts) {
    if (old_biff(bytes.first(std::min<size_t>(bytes.size(), 4)))) {
        return error{"", "it was saved by Excel 4.0 or older, which QiroSheet cannot read; "
                         "save it again in a newer Excel format"};
    }
    gsf_ptr<GsfInput> input(gsf_input_memory_new(bytes.data(), gsf_off_t(bytes.size()), FALSE));
    if (!input) return error{"", "it is not an xls workbook"};
    return from_input(input.get(), opts);
}

}  // namespace qiro::sheetread::detail
