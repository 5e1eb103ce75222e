/*
 * Writes zip archives to a file or to memory. Each add method puts a local header and the data
 * into the sink and leaves a record in records_; finish turns the records into the central
 * directory and must come last. Where sizes and checksum are known only after the data, the header
 * is written with zeros and later overwritten in place, so a sink must allow changes to earlier
 * bytes. Large parts are deflated as pieces on several threads and joined in order. raw_entry_of
 * and inflate_whole deal with entries of an existing archive.
 */
#include "container/zip_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <cstring>

#include "base/large_pages.h"
#include "xml/text.h"

namespace qiro::container {

namespace {

// The fields are years since 1980, month and day, which gives 32 + 1 = 33. Entries made here get
// this fixed date, so the clock has no influence on the archive's bytes.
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
    // The flag is set only when it tells something: an ASCII name reads the same without it, and a
    // name that is not valid UTF-8 must not claim to be.
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return xml::is_valid_utf8(name) ? utf8_names : 0;
    return 0;
}

}  // namespace

// ---- sinks

bool fd_sink::write_all(const char* p, size_t n) {
    // write may take fewer bytes than asked or be interrupted by a signal, so it is repeated until
    // nothing is left. written_ grows with each partial write and so matches the file's length
    // even after a failure.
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
    // The buffered bytes come before the new ones, so they must reach the file first. Data of at
    // least `capacity` then goes straight to the file instead of through the buffer.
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
    // Positions count from the start of the archive and the buffer begins at written_: with
    // written_ = 1000, position 1040 is buffer byte 40. The range must already have been appended.
    if (at >= written_) {  // still in the buffer
        std::memcpy(buffer_.data() + (at - written_), data, size);
        return true;
    }
    // The range may begin in the file and end in the buffer, so the buffer is written out first.
    // pwrite leaves the file offset alone, and later appends still go to the end.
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
    // The cut lies within the file, so everything in the buffer is beyond it and is dropped.
    // ftruncate does not move the file offset; without the seek the next write would leave a gap
    // of zeros.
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
    // The header is appended when the entry begins at the sink's end, and otherwise written over
    // the one already there. Both have the same length because the name does not change, so
    // patching never touches the data behind it.
    if (r.offset == sink_.size()) {
        if (!sink_.append(h.data(), h.size())) return sink_failure();
    } else if (!sink_.overwrite(r.offset, h.data(), h.size())) {
        return sink_failure();
    }
    return done();
}

status zip_writer::write_entry(std::string_view name, uint16_t method, const produce_fn& produce,
                               uint64_t& packed, uint64_t& unpacked) {
    // The record starts with zero checksum and sizes and remembers where the header goes. It joins
    // records_ only after the header has been patched, so an entry that failed never reaches the
    // directory, though its bytes may stay in the sink.
    record r{std::string(name), method, name_flags(name), 0, dos_date_1980, 0, 0, 0, sink_.size()};
    if (r.name.size() > 0xFFFF) return fail("the part name " + r.name.substr(0, 64) + "... is too long");
    if (auto s = write_local_header(r); !s) return s;
    uint32_t crc = crc32(0, nullptr, 0);
    uint64_t in_total = 0, out_total = 0;
    bool sink_ok = true;

    if (method == 0) {
        // The producer hands over its data through emit and should stop when that returns false.
        // Its own result is a reason, empty when all went well, so a sink failure has to be
        // checked separately and first.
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
        // Negative window bits ask zlib for a raw deflate stream without its header and trailer,
        // which is what a zip entry holds.
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return fail("the compressor could not start");
        std::vector<unsigned char> out(1u << 18);
        // Feeds one piece to the compressor and passes on whatever comes out. It returns true once
        // the input is used up, or for Z_FINISH once the stream has ended.
        auto pump = [&](std::string_view piece, int flush) {
            const char* p = piece.data();
            size_t left = piece.size();
            for (;;) {
                if (z.avail_in == 0 && left > 0) {
                    // avail_in has only 32 bits, so a larger piece is fed in steps of at most 1
                    // GiB.
                    size_t take = std::min<size_t>(left, 1u << 30);
                    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
                    z.avail_in = static_cast<uInt>(take);
                    p += take;
                    left -= take;
                }
                // The caller's flush mode applies only to the last step; using Z_FINISH earlier
                // would end the stream with input still to come.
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
                // Output room left over shows that the compressor holds back nothing for lack of
                // space. With a full buffer there may be more to fetch, so the loop goes round
                // again.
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
    // The header fields for these sizes have 32 bits, and the true sizes are known only now that
    // the data has passed through.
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
// 32 KiB is the farthest back that deflate can refer, so a longer run of earlier text would not
// help the next piece.
constexpr size_t window = size_t(1) << 15;
// zlib's level 5 packs a million-cell sheet part within 0.3% of level 6's
// size in half the time.
constexpr int piece_level = 5;

// One thread's compressor and output room, kept from piece to piece: a fresh
// compressor's state and room are fresh memory, which costs more than the
// packing of a small piece.
class piece_deflater {
  public:
    piece_deflater() = default;
    piece_deflater(const piece_deflater&) = delete;
    piece_deflater& operator=(const piece_deflater&) = delete;
    ~piece_deflater() {
        if (ready_) deflateEnd(&z_);
    }

    // `piece` packed after `dict` into `out`, ended for a piece to follow
    // unless `last`.
    bool pack(std::string_view dict, std::string_view piece, bool last, std::string& out) {
        // The first call sets up the compressor and later ones reset it, which keeps its memory
        // but clears its history and counters. total_out below therefore counts this piece alone.
        if (!ready_) {
            if (deflateInit2(&z_, piece_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return false;
            ready_ = true;
        } else if (deflateReset(&z_) != Z_OK) {
            return false;
        }
        // The preceding text becomes history that the piece may refer back to. A decoder going
        // through the joined stream has just produced that same text, so the references resolve.
        if (!dict.empty() && deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(dict.data()),
                                                  static_cast<uInt>(dict.size())) != Z_OK)
            return false;
        // Only the pages the packed bytes reach are ever touched: a piece of
        // a sheet packs to a sixth of its bound.
        size_t bound = deflateBound(&z_, static_cast<uLong>(piece.size())) + 16;
        if (bound > room_size_) {
            room_.reset(new (std::nothrow) Bytef[bound]);
            // The size goes back to 0 when the allocation fails, so that a later call tries again
            // instead of using a null buffer.
            room_size_ = room_ ? bound : 0;
            if (!room_) return false;
        }
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z_.avail_in = static_cast<uInt>(piece.size());
        z_.next_out = room_.get();
        z_.avail_out = static_cast<uInt>(room_size_);
        // Z_SYNC_FLUSH ends the output on a byte boundary without closing the stream, so another
        // piece can be appended directly. Only the last piece may use Z_FINISH, since a decoder
        // stops there.
        int rc = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
        bool good = last ? rc == Z_STREAM_END : rc == Z_OK && z_.avail_in == 0;
        out.assign(reinterpret_cast<const char*>(room_.get()), z_.total_out);
        return good;
    }

  private:
    z_stream z_{};
    bool ready_ = false;
    std::unique_ptr<Bytef[]> room_;
    size_t room_size_ = 0;
};

// One thread is left for the caller: 4 hardware threads give 3 helpers, 16 give 7, and an unknown
// count, reported as 0, gives none.
unsigned helper_count() { return std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8) - 1; }

// The deflated bytes of `all`'s pieces (`piece_size` long, the last one as
// far as the end), side by side; none when one failed.
std::optional<std::vector<std::string>> deflate_side_by_side(std::string_view all) {
    // Rounds up: 5 MiB in pieces of 2 MiB makes 3, the last one 1 MiB long.
    size_t count = (all.size() + piece_size - 1) / piece_size;
    std::vector<std::string> packed(count);
    // char and not bool, because vector<bool> packs its elements into shared words, and threads
    // setting neighbouring elements would then race.
    std::vector<char> ok(count, 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        piece_deflater d;
        // The shared counter gives each index to exactly one thread, so the slots of `packed` and
        // `ok` need no lock.
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            size_t from = i * piece_size, to = std::min(all.size(), from + piece_size);
            // The first piece has nothing before it and gets an empty dictionary; the later ones
            // get the 32 KiB that end where they begin.
            size_t dict = std::min(from, window);
            ok[i] = d.pack(all.substr(from - dict, dict), all.substr(from, to - from), to == all.size(), packed[i]) ? 1 : 0;
        }
    };
    unsigned helpers = helper_count();
    std::vector<std::thread> threads;
    try {
        for (unsigned t = 0; t < helpers && t + 1 < count; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // No helper thread to be had: the pieces are packed here, in turn.
    }
    // The caller works too, which is why at most count - 1 helpers are started and why the pieces
    // get done even with none.
    work();
    for (auto& t : threads) t.join();
    for (char good : ok)
        if (!good) return std::nullopt;
    return packed;
}

// Pieces handed in turn are packed on helper threads while the caller goes
// on making the text of the next ones; they come back in the order given.
class piece_packer {
  public:
    struct job {
        std::string text;  // the window before the piece, then the piece
        size_t window = 0;
        bool last = false;
        bool done = false, ok = false;
        std::string packed;
        uint32_t crc = 0;  // of the piece
    };

    piece_packer() {
        try {
            for (unsigned t = helper_count(); t > 0; --t) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer helpers, or none: then each piece is packed as it is given.
        }
    }
    piece_packer(const piece_packer&) = delete;
    piece_packer& operator=(const piece_packer&) = delete;
    ~piece_packer() {
        {
            std::lock_guard lock(mu_);
            // Workers leave only when the queue is empty, so pieces already given are still packed
            // before the joins return. order_ owns those jobs and is destroyed after the threads
            // have ended.
            stopping_ = true;
        }
        more_.notify_all();
        for (auto& t : threads_) t.join();
    }

    // Pieces given and not yet taken back, beyond which the caller waits.
    size_t out() const { return order_.size(); }
    // One piece for each helper and one more to keep them supplied. This bounds the text held in
    // memory, and with no helper it is 1.
    size_t limit() const { return threads_.size() + 1; }

    void give(std::unique_ptr<job> j) {
        job* p = j.get();
        if (threads_.empty()) {
            pack(*p, own_);
            p->done = true;
            order_.push_back(std::move(j));
            return;
        }
        {
            std::lock_guard lock(mu_);
            // order_ owns the job and fixes its place in the output, while queue_ holds a bare
            // pointer to the work still to begin. The job itself does not move when either deque
            // changes.
            order_.push_back(std::move(j));
            queue_.push_back(p);
        }
        more_.notify_one();
    }

    // The oldest piece given, once packed (waited for when `wait`); none
    // when there is none, or it is not packed and not waited for.
    std::unique_ptr<job> take(bool wait) {
        std::unique_lock lock(mu_);
        if (order_.empty()) return nullptr;
        // Pieces may be finished out of order, but only the front one can be taken: if the second
        // is ready before the first, it stays until the first has gone.
        if (wait) done_.wait(lock, [&] { return order_.front()->done; });
        if (!order_.front()->done) return nullptr;
        auto j = std::move(order_.front());
        order_.pop_front();
        return j;
    }

  private:
    static void pack(job& j, piece_deflater& d) {
        std::string_view all = j.text, piece = all.substr(j.window);
        // The checksum covers the piece without the window before it, since that text already
        // counts in the previous piece.
        j.crc = static_cast<uint32_t>(crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(piece.data()), piece.size()));
        j.ok = d.pack(all.substr(0, j.window), piece, j.last, j.packed);
    }

    void work() {
        piece_deflater d;
        std::unique_lock lock(mu_);
        for (;;) {
            more_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job* j = queue_.front();
            queue_.pop_front();
            // Packing is done without the lock, so other helpers and the caller can go on. The job
            // belongs to this thread alone from leaving queue_ until `done` is set under the lock
            // again.
            lock.unlock();
            pack(*j, d);
            lock.lock();
            j->done = true;
            done_.notify_all();
        }
    }

    std::mutex mu_;
    std::condition_variable more_, done_;
    std::deque<job*> queue_;                  // given, not begun
    std::deque<std::unique_ptr<job>> order_;  // given, not taken back
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    piece_deflater own_;  // with no helper
};

}  // namespace

status zip_writer::add_deflated(std::string_view name, std::string_view data) {
    // Parts from 4 MiB upwards are tried in parallel. Failed pieces, or a packed total beyond 32
    // bits, fall through to the single pass below; nothing has been written to the sink by then.
    if (data.size() >= side_by_side_from && data.size() <= max32) {
        if (auto packed = deflate_side_by_side(data)) {
            uint64_t total = 0;
            for (const auto& p : *packed) total += p.size();
            if (total <= max32) {
                record r{std::string(name), 8, name_flags(name), 0, dos_date_1980, 0, 0, 0, sink_.size()};
                if (r.name.size() > 0xFFFF) return fail("the part name " + r.name.substr(0, 64) + "... is too long");
                // Sizes and checksum are all known before the first byte is written here, so the
                // header is complete at once and needs no patching.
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
    using job = piece_packer::job;
    record r{std::string(name), 8, name_flags(name), 0, dos_date_1980, 0, 0, 0, sink_.size()};
    if (r.name.size() > 0xFFFF) return fail("the part name " + r.name.substr(0, 64) + "... is too long");
    // The first pieces wait until the part is known to be large enough to be
    // packed side by side; then every piece goes to the packer once text
    // follows it (the last one is packed differently).
    std::vector<std::unique_ptr<job>> waiting;
    std::unique_ptr<piece_packer> packer;
    std::vector<std::string> spare;  // the rooms of pieces written
    uint64_t total = 0, packed_total = 0;
    uint32_t crc = crc32(0, nullptr, 0);
    bool sink_ok = true, packed_ok = true, too_large = false;
    auto fresh = [&](std::string_view before) {
        auto j = std::make_unique<job>();
        // Rooms of pieces already written are used again, so the number of buffers stays near the
        // packer's limit instead of growing with the part.
        if (!spare.empty()) {
            j->text = std::move(spare.back());
            spare.pop_back();
            j->text.clear();
        } else {
            j->text.reserve(window + piece_size);
            qiro::advise_large_pages(j->text.data(), j->text.capacity());
        }
        j->text.append(before);
        j->window = before.size();
        return j;
    };
    // The pieces packed, in order, to the archive; the oldest waited for
    // when `wait`.
    auto write_packed = [&](bool wait) {
        // Without `wait` this takes pieces for as long as the oldest is ready. With it, it waits
        // for the oldest and stops as soon as the packer is below its limit, so the caller can
        // give it more.
        while (auto j = packer->take(wait)) {
            size_t size = j->text.size() - j->window;
            if (!j->ok) packed_ok = false;
            packed_total += j->packed.size();
            if (packed_ok && sink_ok && !sink_.append(j->packed.data(), j->packed.size())) sink_ok = false;
            // Joins the checksum of the text so far with that of the next piece, which needs the
            // piece's unpacked length. This is right only because the pieces arrive in order.
            crc = static_cast<uint32_t>(crc32_combine(crc, j->crc, static_cast<z_off_t>(size)));
            spare.push_back(std::move(j->text));
            if (!wait) continue;
            if (packer->out() < packer->limit()) break;
        }
    };
    auto give = [&](std::unique_ptr<job> j) {
        if (!packer) {
            waiting.push_back(std::move(j));
            // `total` already includes the text now being handed in. Until it reaches 4 MiB
            // nothing is written, so a small part can still take the other route from the same
            // sink position.
            if (total < side_by_side_from) return;
            if (auto s = write_local_header(r); !s) {
                sink_ok = false;
                return;
            }
            packer = std::make_unique<piece_packer>();
            for (auto& w : waiting) packer->give(std::move(w));
            waiting.clear();
        } else {
            packer->give(std::move(j));
        }
        write_packed(false);
        // At the limit the producer is held back here until a piece has been packed and written.
        if (packer->out() >= packer->limit()) write_packed(true);
    };
    auto cur = fresh({});
    std::string why = produce([&](std::string_view piece) {
        total += piece.size();
        // Records the reason and returns false in one step, which tells the producer to stop.
        if (total > max32) return !(too_large = true);
        while (!piece.empty()) {
            // The window in front does not count towards the piece: a text of 2 MiB + 32 KiB with
            // a window of 32 KiB is exactly full.
            size_t room = piece_size - (cur->text.size() - cur->window);
            if (room == 0) {
                // Text follows the full piece: it can be packed.
                auto next = fresh(std::string_view(cur->text).substr(cur->text.size() - window));
                // `next` is made first because its window is copied from `cur`, whose text belongs
                // to the packer once it is given away.
                give(std::move(cur));
                cur = std::move(next);
                continue;
            }
            size_t take = std::min(room, piece.size());
            cur->text.append(piece.substr(0, take));
            piece.remove_prefix(take);
        }
        return sink_ok && packed_ok;
    });
    if (!why.empty()) return fail(why);
    if (!sink_ok) return sink_failure();
    if (too_large) return fail("the part " + r.name + " is too large for this archive");
    if (!packed_ok) return fail("the compressor failed");
    if (!packer) {
        // Small enough to have been held whole: as the joined text goes.
        std::string joined;
        joined.reserve(total);
        // Each held piece repeats the end of the one before as its window, so that is skipped to
        // get the original text back.
        for (const auto& w : waiting) joined.append(std::string_view(w->text).substr(w->window));
        joined.append(std::string_view(cur->text).substr(cur->window));
        waiting.clear();
        cur.reset();
        return add_deflated(name, joined);
    }
    // Only now is it certain that no text follows, so this piece alone ends the deflate stream.
    // The packer is then drained completely, because the sizes and checksum for the header depend
    // on every piece.
    cur->last = true;
    packer->give(std::move(cur));
    while (packer->out() > 0) write_packed(true);
    packer.reset();
    if (!sink_ok) return sink_failure();
    if (!packed_ok) return fail("the compressor failed");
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
    // The starting position is kept so that the entry can be taken back. When `store_when` asks
    // for it, `produce` runs a second time and must give the same bytes again.
    uint64_t start = sink_.size(), packed = 0, unpacked = 0;
    if (auto s = write_entry(name, 8, produce, packed, unpacked); !s) return s;
    if (!store_when || !store_when(packed, unpacked)) return done();
    // Too strongly compressed to be opened again: the same bytes, stored.
    records_.pop_back();
    // Removes the header and packed data of the first attempt, so the stored entry begins at the
    // same place. Its record was dropped just before, or the directory would list the name twice.
    if (!sink_.truncate(start)) return sink_failure();
    return write_entry(name, 0, produce, packed, unpacked);
}

status zip_writer::add_raw(std::string_view name, const raw_entry& e) {
    if (e.packed > max32 || e.unpacked > max32)
        return fail("the part " + std::string(name) + " is too large to copy");
    // The descriptor flag is cleared because the header written here holds the checksum and sizes
    // itself, and no descriptor follows the data. The method, time and other flags stay as they
    // were, since the data is copied still packed.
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
    // The count field has 16 bits and 0xFFFF in it means "look in the zip64 record", so 65,535
    // entries already need that record; 65,534 do not.
    bool need64 = records_.size() >= 0xFFFF;
    for (const auto& r : records_) {
        // Only the offset can outgrow its 32-bit field here, as the add methods refuse larger
        // sizes. The true offset then goes into an extra field of 8 bytes and the normal field is
        // filled with ones.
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
        // The directory is passed on in blocks of about 1 MiB, so its text is not all held at
        // once. Its size is therefore taken from sink positions and not from `d`.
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
        // This counts the bytes of the record after this field: two 16-bit values, two 32-bit and
        // four 64-bit make 4 + 8 + 32 = 44.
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
        // The locator points at the zip64 record, which starts right where the directory ended.
        put64(e, end_of_directory);
        put32(e, 1);
    }
    // The classic end record is always written. When the zip64 record is in use its fields are
    // filled with ones, which sends the reader to the larger values.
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
    // `header_offset` must point at a local header inside `b`, as the reads are not checked. Bytes
    // 10 and 12 follow the signature, version, flags and method: 4 + 2 + 2 + 2 = 10.
    auto le16 = [&](uint64_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); };
    raw_entry raw;
    raw.method = e.method;
    raw.flags = e.flags;
    raw.time = le16(e.header_offset + 10);
    raw.date = le16(e.header_offset + 12);
    raw.crc = e.crc;
    raw.packed = e.packed;
    raw.unpacked = e.unpacked;
    // A view and not a copy, so `b` must stay alive and unchanged until the entry has been
    // written.
    raw.data = std::string_view(reinterpret_cast<const char*>(b.data() + e.data_offset),
                                static_cast<size_t>(e.packed));
    return raw;
}

bool inflate_whole(std::span<const uint8_t> packed, std::string& out, uint32_t crc) {
    // `out` must already have the exact unpacked size. The data is inflated in one call, and a
    // stream that is shorter, longer or damaged, or whose checksum differs, gives false, with
    // `out` possibly partly filled.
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
