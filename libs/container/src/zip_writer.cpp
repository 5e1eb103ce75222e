#include "container/zip_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <cstring>

#include "xml/text.h"

namespace qiro::container {

namespace {

constexpr uint16_t dos_date_1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr uint16_t utf8_names = 1 << 11;
constexpr uint16_t data_descriptor = 1 << 3;
constexpr uint32_t max32 = 0xFFFFFFFFu;

void put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
void put64(std::string& s, uint64_t v) {
    for (int i = 0; i < 8; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

uint16_t name_flags(std::string_view name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return xml::is_valid_utf8(name) ? utf8_names : 0;
    return 0;
}

}  // namespace

// ---- sinks

bool fd_sink::write_all(const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            failure = std::string("the file could not be written (") + std::strerror(errno) + ")";
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        written_ += static_cast<uint64_t>(w);
    }
    return true;
}

bool fd_sink::append(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    if (buffer_.size() + size <= capacity) {
        buffer_.insert(buffer_.end(), p, p + size);
        return true;
    }
    if (!flush()) return false;
    if (size >= capacity) return write_all(p, size);
    buffer_.insert(buffer_.end(), p, p + size);
    return true;
}

bool fd_sink::flush() {
    if (buffer_.empty()) return true;
    bool ok = write_all(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

bool fd_sink::overwrite(uint64_t at, const void* data, size_t size) {
    if (at >= written_) {  // still in the buffer
        std::memcpy(buffer_.data() + (at - written_), data, size);
        return true;
    }
    if (!flush()) return false;
    if (::pwrite(fd_, data, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size)) {
        failure = std::string("the file could not be written (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool fd_sink::truncate(uint64_t at) {
    if (at >= written_) {
        buffer_.resize(at - written_);
        return true;
    }
    buffer_.clear();
    if (::ftruncate(fd_, static_cast<off_t>(at)) != 0 ||
        ::lseek(fd_, static_cast<off_t>(at), SEEK_SET) < 0) {
        failure = std::string("the file could not be written (") + std::strerror(errno) + ")";
        return false;
    }
    written_ = at;
    return true;
}

bool memory_sink::append(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
    return true;
}

bool memory_sink::overwrite(uint64_t at, const void* data, size_t size) {
    std::memcpy(out_.data() + at, data, size);
    return true;
}

bool memory_sink::truncate(uint64_t at) {
    out_.resize(at);
    return true;
}

// ---- writer

status zip_writer::sink_failure() {
    return fail(sink_.failure.empty() ? "the archive could not be written" : sink_.failure);
}

status zip_writer::write_local_header(const record& r) {
    std::string h;
    put32(h, 0x04034b50);
    put16(h, 20);
    put16(h, r.flags);
    put16(h, r.method);
    put16(h, r.time);
    put16(h, r.date);
    put32(h, r.crc);
    put32(h, static_cast<uint32_t>(r.packed));
    put32(h, static_cast<uint32_t>(r.unpacked));
    put16(h, static_cast<uint16_t>(r.name.size()));
    put16(h, 0);
    h += r.name;
    if (r.offset == sink_.size()) {
        if (!sink_.append(h.data(), h.size())) return sink_failure();
    } else if (!sink_.overwrite(r.offset, h.data(), h.size())) {
        return sink_failure();
    }
    return done();
}

status zip_writer::write_entry(std::string_view name, uint16_t method, const produce_fn& produce,
                               uint64_t& packed, uint64_t& unpacked) {
    record r{std::string(name), method, name_flags(name), 0, dos_date_1980, 0, 0, 0, sink_.size()};
    if (r.name.size() > 0xFFFF) return fail("the part name " + r.name.substr(0, 64) + "... is too long");
    if (auto s = write_local_header(r); !s) return s;
    uint32_t crc = crc32(0, nullptr, 0);
    uint64_t in_total = 0, out_total = 0;
    bool sink_ok = true;

    if (method == 0) {
        std::string why = produce([&](std::string_view piece) {
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), piece.size());
            in_total += piece.size();
            sink_ok = sink_.append(piece.data(), piece.size());
            return sink_ok;
        });
        if (!sink_ok) return sink_failure();
        if (!why.empty()) return fail(why);
        out_total = in_total;
    } else {
        z_stream z{};
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return fail("the compressor could not start");
        std::vector<unsigned char> out(1u << 18);
        auto pump = [&](std::string_view piece, int flush) {
            const char* p = piece.data();
            size_t left = piece.size();
            for (;;) {
                if (z.avail_in == 0 && left > 0) {
                    size_t take = std::min<size_t>(left, 1u << 30);
                    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
                    z.avail_in = static_cast<uInt>(take);
                    p += take;
                    left -= take;
                }
                int mode = left > 0 ? Z_NO_FLUSH : flush;
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                int rc = deflate(&z, mode);
                size_t made = out.size() - z.avail_out;
                if (made && !sink_.append(out.data(), made)) return sink_ok = false;
                out_total += made;
                if (rc == Z_STREAM_ERROR) return sink_ok = false;
                if (mode == Z_FINISH) {
                    if (rc == Z_STREAM_END) return true;
                    continue;
                }
                if (z.avail_in == 0 && left == 0 && z.avail_out != 0) return true;
            }
        };
        std::string why = produce([&](std::string_view piece) {
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), piece.size());
            in_total += piece.size();
            return pump(piece, Z_NO_FLUSH);
        });
        bool finished = why.empty() && sink_ok && pump({}, Z_FINISH);
        deflateEnd(&z);
        if (!why.empty()) return fail(why);
        if (!finished) return sink_.failure.empty() ? fail("the compressor failed") : sink_failure();
    }
    if (out_total > max32 || in_total > max32)
        return fail("the part " + r.name + " is too large for this archive");
    r.crc = crc;
    r.packed = out_total;
    r.unpacked = in_total;
    if (auto s = write_local_header(r); !s) return s;
    packed = out_total;
    unpacked = in_total;
    records_.push_back(std::move(r));
    return done();
}

status zip_writer::add_stored(std::string_view name, std::string_view data) {
    uint64_t p, u;
    return write_entry(
        name, 0,
        [&](const emit_fn& emit) {
            emit(data);
            return std::string();
        },
        p, u);
}

namespace {

// A large part is deflated in pieces side by side, each primed with the 32 KiB
// before it and ended on a byte boundary, so that the pieces joined are one
// deflate stream (as pigz makes) that packs nearly as tightly as one pass.
constexpr size_t piece_size = size_t(1) << 21;
constexpr size_t side_by_side_from = size_t(4) << 20;
constexpr size_t window = size_t(1) << 15;

bool deflate_piece(std::string_view all, size_t from, size_t to, std::string& out) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    bool good = true;
    if (from > 0) {
        size_t dict = std::min(from, window);
        good = deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(all.data() + from - dict),
                                    static_cast<uInt>(dict)) == Z_OK;
    }
    bool last = to == all.size();
    // The bound's room is not filled first: only the pages the packed bytes
    // reach are ever touched, and what is kept is those bytes alone (a piece
    // of a sheet packs to a sixth of its bound, and every piece is held
    // until the part is written).
    size_t bound = deflateBound(&z, static_cast<uLong>(to - from)) + 16;
    std::unique_ptr<Bytef[]> room(new (std::nothrow) Bytef[bound]);
    if (!room) {
        deflateEnd(&z);
        return false;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(all.data() + from));
    z.avail_in = static_cast<uInt>(to - from);
    z.next_out = room.get();
    z.avail_out = static_cast<uInt>(bound);
    int rc = good ? deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
    good = good && (last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0);
    out.assign(reinterpret_cast<const char*>(room.get()), z.total_out);
    deflateEnd(&z);
    return good;
}

// The deflated bytes of `all`'s pieces [first, first + count) (a piece
// `piece_size` long from `base`, the last one as far as `end`), side by
// side; none when one failed.
std::optional<std::vector<std::string>> deflate_pieces(std::string_view all, size_t base, size_t count,
                                                        size_t end) {
    std::vector<std::string> packed(count);
    std::vector<char> ok(count, 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            size_t from = base + i * piece_size, to = std::min(end, from + piece_size);
            ok[i] = deflate_piece(all, from, to, packed[i]) ? 1 : 0;
        }
    };
    unsigned helpers = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8) - 1;
    std::vector<std::thread> threads;
    try {
        for (unsigned t = 0; t < helpers && t + 1 < count; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // No helper thread to be had: the pieces are packed here, in turn.
    }
    work();
    for (auto& t : threads) t.join();
    for (char good : ok)
        if (!good) return std::nullopt;
    return packed;
}

// The pieces' deflated bytes in order, or none when one failed.
std::optional<std::vector<std::string>> deflate_side_by_side(std::string_view data) {
    return deflate_pieces(data, 0, (data.size() + piece_size - 1) / piece_size, data.size());
}

}  // namespace

status zip_writer::add_deflated(std::string_view name, std::string_view data) {
    if (data.size() >= side_by_side_from && data.size() <= max32) {
        if (auto packed = deflate_side_by_side(data)) {
            uint64_t total = 0;
            for (const auto& p : *packed) total += p.size();
            if (total <= max32) {
                record r{std::string(name), 8, name_flags(name), 0, dos_date_1980, 0, 0, 0, sink_.size()};
                if (r.name.size() > 0xFFFF) return fail("the part name " + r.name.substr(0, 64) + "... is too long");
                r.crc = static_cast<uint32_t>(crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
                r.packed = total;
                r.unpacked = data.size();
                if (auto s = write_local_header(r); !s) return s;
                for (const auto& p : *packed)
                    if (!sink_.append(p.data(), p.size())) return sink_failure();
                records_.push_back(std::move(r));
                return done();
            }
        }
    }
    return add_deflated(name, [&](const emit_fn& emit) {
        emit(data);
        return std::string();
    });
}

status zip_writer::add_deflated_pieces(std::string_view name, const produce_fn& produce) {
    // `held` is the text from `held_from` on: the pieces not yet packed and
    // the window before them. Pieces are packed a batch at a time, each only
    // once text follows it (the last one is packed differently).
    const size_t batch = 4;
    std::string held;
    // Room for a batch and what one hand-over brings past it, so that the
    // text is never copied into a larger room beside itself.
    held.reserve(window + (batch + 2) * piece_size);
    uint64_t held_from = 0, packed_total = 0;
    size_t next = 0;  // the first piece not packed
    bool begun = false, sink_ok = true, packed_ok = true, too_large = false;
    uint32_t crc = crc32(0, nullptr, 0);
    record r{std::string(name), 8, name_flags(name), 0, dos_date_1980, 0, 0, 0, sink_.size()};
    if (r.name.size() > 0xFFFF) return fail("the part name " + r.name.substr(0, 64) + "... is too long");
    // Pieces [next, upto) packed and written; the text before them let go.
    auto pack = [&](size_t upto, bool last) {
        uint64_t end = held_from + held.size();
        auto packed = deflate_pieces(held, size_t(next * piece_size - held_from), upto - next,
                                     last ? held.size() : size_t(upto * piece_size - held_from));
        if (!packed) return packed_ok = false;
        for (auto& p : *packed) {
            packed_total += p.size();
            if (!sink_.append(p.data(), p.size())) return sink_ok = false;
            std::string().swap(p);
        }
        next = upto;
        uint64_t keep = std::min<uint64_t>(end, next * piece_size - std::min<uint64_t>(next * piece_size, window));
        held.erase(0, size_t(keep - held_from));
        held_from = keep;
        return true;
    };
    std::string why = produce([&](std::string_view piece) {
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), piece.size());
        held.append(piece);
        uint64_t end = held_from + held.size();
        if (end > max32) return !(too_large = true);
        size_t ready = size_t(end / piece_size);
        if (ready > 0 && ready * piece_size == end) --ready;  // text may follow: not packed yet
        if (ready < next + batch) return true;
        if (!begun) {
            if (auto s = write_local_header(r); !s) return sink_ok = false;
            begun = true;
        }
        return pack(next + batch, false);
    });
    if (!why.empty()) return fail(why);
    if (!sink_ok) return sink_failure();
    uint64_t total = held_from + held.size();
    if (!begun) {
        // Small enough to have been held whole: as the joined text goes.
        if (total < side_by_side_from || too_large) return add_deflated(name, held);
        if (auto s = write_local_header(r); !s) return s;
        begun = true;
    }
    if (too_large) return fail("the part " + r.name + " is too large for this archive");
    if (!packed_ok) return fail("the compressor failed");
    if (!pack(size_t((total + piece_size - 1) / piece_size), true))
        return sink_ok ? fail("the compressor failed") : sink_failure();
    std::string().swap(held);
    if (packed_total > max32) return fail("the part " + r.name + " is too large for this archive");
    r.crc = crc;
    r.packed = packed_total;
    r.unpacked = total;
    if (auto s = write_local_header(r); !s) return s;
    records_.push_back(std::move(r));
    return done();
}

status zip_writer::add_deflated(std::string_view name, const produce_fn& produce,
                                const std::function<bool(uint64_t, uint64_t)>& store_when) {
    uint64_t start = sink_.size(), packed = 0, unpacked = 0;
    if (auto s = write_entry(name, 8, produce, packed, unpacked); !s) return s;
    if (!store_when || !store_when(packed, unpacked)) return done();
    // Too strongly compressed to be opened again: the same bytes, stored.
    records_.pop_back();
    if (!sink_.truncate(start)) return sink_failure();
    return write_entry(name, 0, produce, packed, unpacked);
}

status zip_writer::add_raw(std::string_view name, const raw_entry& e) {
    if (e.packed > max32 || e.unpacked > max32)
        return fail("the part " + std::string(name) + " is too large to copy");
    record r{std::string(name), e.method, static_cast<uint16_t>(e.flags & ~data_descriptor),
             e.time, e.date, e.crc, e.packed, e.unpacked, sink_.size()};
    if (auto s = write_local_header(r); !s) return s;
    if (!sink_.append(e.data.data(), e.data.size())) return sink_failure();
    records_.push_back(std::move(r));
    return done();
}

status zip_writer::finish() {
    uint64_t directory = sink_.size();
    std::string d;
    bool need64 = records_.size() >= 0xFFFF;
    for (const auto& r : records_) {
        bool big = r.offset >= max32;
        std::string extra;
        if (big) {
            put16(extra, 0x0001);
            put16(extra, 8);
            put64(extra, r.offset);
            need64 = true;
        }
        put32(d, 0x02014b50);
        put16(d, (3 << 8) | (big ? 45 : 20));  // made by Unix
        put16(d, big ? 45 : 20);
        put16(d, r.flags);
        put16(d, r.method);
        put16(d, r.time);
        put16(d, r.date);
        put32(d, r.crc);
        put32(d, static_cast<uint32_t>(r.packed));
        put32(d, static_cast<uint32_t>(r.unpacked));
        put16(d, static_cast<uint16_t>(r.name.size()));
        put16(d, static_cast<uint16_t>(extra.size()));
        put16(d, 0);  // comment
        put16(d, 0);  // disk
        put16(d, 0);  // internal attributes
        put32(d, 0);  // external attributes: no permissions
        put32(d, big ? max32 : static_cast<uint32_t>(r.offset));
        d += r.name;
        d += extra;
        if (d.size() >= (1u << 20)) {
            if (!sink_.append(d.data(), d.size())) return sink_failure();
            d.clear();
        }
    }
    if (!sink_.append(d.data(), d.size())) return sink_failure();
    uint64_t end_of_directory = sink_.size();
    uint64_t size = end_of_directory - directory;
    if (directory >= max32 || size >= max32) need64 = true;
    std::string e;
    if (need64) {
        put32(e, 0x06064b50);
        put64(e, 44);
        put16(e, 45);
        put16(e, 45);
        put32(e, 0);
        put32(e, 0);
        put64(e, records_.size());
        put64(e, records_.size());
        put64(e, size);
        put64(e, directory);
        put32(e, 0x07064b50);
        put32(e, 0);
        put64(e, end_of_directory);
        put32(e, 1);
    }
    uint16_t count = need64 ? 0xFFFF : static_cast<uint16_t>(records_.size());
    put32(e, 0x06054b50);
    put16(e, 0);
    put16(e, 0);
    put16(e, count);
    put16(e, count);
    put32(e, need64 ? max32 : static_cast<uint32_t>(size));
    put32(e, need64 ? max32 : static_cast<uint32_t>(directory));
    put16(e, 0);
    if (!sink_.append(e.data(), e.size()) || !sink_.flush()) return sink_failure();
    return done();
}

raw_entry raw_entry_of(std::span<const uint8_t> b, const zip::entry& e) {
    auto le16 = [&](uint64_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); };
    raw_entry raw;
    raw.method = e.method;
    raw.flags = e.flags;
    raw.time = le16(e.header_offset + 10);
    raw.date = le16(e.header_offset + 12);
    raw.crc = e.crc;
    raw.packed = e.packed;
    raw.unpacked = e.unpacked;
    raw.data = std::string_view(reinterpret_cast<const char*>(b.data() + e.data_offset),
                                static_cast<size_t>(e.packed));
    return raw;
}

bool inflate_whole(std::span<const uint8_t> packed, std::string& out, uint32_t crc) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    uLong produced = z.total_out;
    inflateEnd(&z);
    return rc == Z_STREAM_END && produced == out.size() &&
           crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) == crc;
}

}  // namespace qiro::container
