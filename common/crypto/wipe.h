// Wiping of key material and intermediate values: memset, then a compiler barrier that
// claims to read the memory, so the optimiser cannot drop the stores as dead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace crypto {
inline void wipe(void* p, std::size_t n) {
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

// Wipes an object when it goes out of scope, on every path.
template <typename T>
struct WipeOnExit {
    T& object;
    explicit WipeOnExit(T& o) : object(o) {}
    ~WipeOnExit() { wipe(&object, sizeof object); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
};
}  // namespace crypto
