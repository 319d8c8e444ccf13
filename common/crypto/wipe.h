// Wiping of key material and intermediate values: volatile stores the optimiser cannot drop.
#pragma once
#include <cstddef>
#include <cstdint>

namespace crypto {
inline void wipe(void* p, std::size_t n) {
    volatile std::uint8_t* v = static_cast<volatile std::uint8_t*>(p);
    while (n-- > 0) *v++ = 0;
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
