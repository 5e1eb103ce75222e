#include <algorithm>

#include "exchange/records.h"

namespace exchange {

namespace {

constexpr std::size_t block_mask = (std::size_t{1} << PackedCells::block_bits) - 1;

void put_size(std::string& out, std::size_t n) {
    while (n >= 0x80) {
        out += static_cast<char>(0x80 | (n & 0x7F));
        n >>= 7;
    }
    out += static_cast<char>(n);
}

std::size_t take_size(const std::string& in, std::size_t& at) {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        auto b = static_cast<unsigned char>(in[at++]);
        n |= std::size_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return n;
    }
}

}  // namespace

PackedCells::block& PackedCells::open_block() {
    if ((count_ & block_mask) == 0) {
        // A block's texts take about the room the last block's took: made
        // at once, they are not moved as the block fills.
        const std::size_t room = blocks_.empty() ? 0 : blocks_.back().arena.size();
        blocks_.emplace_back();
        blocks_.back().entries.reserve(block_mask + 1);
        if (room) blocks_.back().arena.reserve(room + room / 8);
    }
    return blocks_.back();
}

void PackedCells::push_plain(std::uint32_t r, std::uint32_t c, std::string_view src, std::string_view value) {
    block& b = open_block();
    entry e;
    e.r = r;
    e.c = static_cast<std::uint16_t>(c);
    put_size(b.arena, src.size());
    b.arena += src;
    if (!value.empty()) {
        e.marks |= has_value;
        put_size(b.arena, value.size());
        b.arena += value;
    }
    b.entries.push_back(e);
    ++count_;
}

void PackedCells::push(const XlsxCell& cell) {
    block& b = open_block();
    entry e;
    e.r = cell.r;
    e.c = static_cast<std::uint16_t>(cell.c);
    const std::string& src = cell.source();
    put_size(b.arena, src.size());
    b.arena += src;
    if (cell.value) {
        e.marks |= has_value;
        put_size(b.arena, cell.value->text().size());
        b.arena += cell.value->text();
    }
    if (cell.pending) e.marks |= is_pending;
    if (cell.array) e.marks |= is_array;
    if (cell.link) e.marks |= is_link;
    if (cell.array_ref) {
        e.marks |= has_array_ref;
        array_refs_.emplace_back(count_, *cell.array_ref);
    }
    if (const json_text* look = cell.look()) {
        // Neighbouring cells mostly share a look.
        if (count_ > 0 && (*this)[count_ - 1].style && styles_[(*this)[count_ - 1].style - 1] == *look) {
            e.style = (*this)[count_ - 1].style;
        } else {
            auto [it, fresh] = style_index_.try_emplace(look->text(), 0);
            if (fresh) {
                styles_.push_back(*look);
                it->second = static_cast<std::uint32_t>(styles_.size());
            }
            e.style = it->second;
        }
    }
    b.entries.push_back(e);
    ++count_;
}

void PackedCells::append(PackedCells&& more) {
    // A look takes its number at its first cell, in order, as push gives it.
    std::vector<std::uint32_t> looks(more.styles_.size());
    for (std::size_t s = 0; s < more.styles_.size(); ++s) {
        auto [it, fresh] = style_index_.try_emplace(more.styles_[s].text(), 0);
        if (fresh) {
            styles_.push_back(more.styles_[s]);
            it->second = static_cast<std::uint32_t>(styles_.size());
        }
        looks[s] = it->second;
    }
    for (const auto& [i, ref] : more.array_refs_) array_refs_.emplace_back(count_ + i, ref);
    for (block& from : more.blocks_) {
        std::size_t at = 0;
        for (std::size_t j = 0; j < from.entries.size();) {
            block& b = open_block();
            // As many as this block takes, with their texts in one copy.
            const std::size_t n = std::min(from.entries.size() - j, block_mask + 1 - (count_ & block_mask));
            const std::size_t start = at;
            for (std::size_t k = j; k < j + n; ++k) {
                entry e = from.entries[k];
                std::size_t size = take_size(from.arena, at);
                at += size;
                if (e.marks & has_value) {
                    size = take_size(from.arena, at);
                    at += size;
                }
                if (e.style) e.style = looks[e.style - 1];
                b.entries.push_back(e);
            }
            b.arena.append(from.arena, start, at - start);
            count_ += n;
            j += n;
        }
        std::vector<entry>().swap(from.entries);
        std::string().swap(from.arena);
    }
    more = PackedCells{};
}

void PackedCells::get(std::size_t i, XlsxCell& out) const {
    const block& b = blocks_[i >> block_bits];
    const std::size_t k = i & block_mask;
    std::size_t at = 0;
    if (next_ == i && k != 0) {
        at = next_at_;
    } else {
        // Out of order: the block's texts are walked up to the cell.
        for (std::size_t j = 0; j < k; ++j) {
            std::size_t n = take_size(b.arena, at);
            at += n;
            if (b.entries[j].marks & has_value) {
                n = take_size(b.arena, at);
                at += n;
            }
        }
    }
    const entry& e = b.entries[k];
    out.c = e.c;
    out.r = e.r;
    std::size_t n = take_size(b.arena, at);
    out.src.assign(b.arena, at, n);
    at += n;
    if (e.marks & has_value) {
        n = take_size(b.arena, at);
        out.value = json_text::adopt_canonical(b.arena.substr(at, n));
        at += n;
    } else {
        out.value.reset();
    }
    next_ = i + 1;
    next_at_ = at;
    out.pending = e.marks & is_pending;
    out.array = e.marks & is_array;
    out.link = e.marks & is_link;
    out.array_ref.reset();
    if (e.marks & has_array_ref) {
        auto it = std::lower_bound(array_refs_.begin(), array_refs_.end(), i,
                                   [](const auto& a, std::size_t x) { return a.first < x; });
        if (it != array_refs_.end() && it->first == i) out.array_ref = it->second;
    }
    out.shared_src.reset();
    out.shared_style.reset();
    if (e.style)
        out.style = styles_[e.style - 1];
    else
        out.style.reset();
}

std::vector<XlsxCell> PackedCells::unpack() const {
    std::vector<XlsxCell> cells(count_);
    for (std::size_t i = 0; i < count_; ++i) get(i, cells[i]);
    return cells;
}

void PackedCells::release_before(std::size_t i) {
    for (std::size_t b = 0; b < (i >> block_bits) && b < blocks_.size(); ++b) {
        std::vector<entry>().swap(blocks_[b].entries);
        std::string().swap(blocks_[b].arena);
    }
}

}  // namespace exchange
