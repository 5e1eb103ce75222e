#pragma once
// A large buffer about to be filled asks for 2 MiB pages: on this system a
// fresh 4 KiB page costs a fault of several microseconds, and a save fills
// tens of megabytes of fresh memory. The system may decline; nothing else
// changes.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace qiro {

inline constexpr std::size_t k_large_page = std::size_t(1) << 21;

// The whole large pages inside [data, data + size).
inline void advise_large_pages(const void* data, std::size_t size) {
    if (size < k_large_page) return;
    auto from = (reinterpret_cast<std::uintptr_t>(data) + k_large_page - 1) & ~(k_large_page - 1);
    auto to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(k_large_page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace qiro
