// An output buffer of the bridge that held clear card data: wiped when the entry point ends.
#pragma once
#include "common/crypto/wipe.h"
#include "common/jni/guards.h"

namespace jni {

template <std::size_t N>
class WipedOut : public OutBytes<N> {
public:
    using OutBytes<N>::OutBytes;
    ~WipedOut() { crypto::wipe(this->data(), N); }
    WipedOut(const WipedOut&) = delete;
    WipedOut& operator=(const WipedOut&) = delete;
};

// A byte[] holding a text, as a zero-terminated copy of at most N - 1 characters (up to its first
// zero, or the array's end); a null array is an empty text. Wiped when it goes.
template <std::size_t N>
class WipedText {
public:
    WipedText(JNIEnv* env, jbyteArray a) {
        InBytes in(env, a);
        std::size_t n = 0;
        while (n < in.size() && n + 1 < N && in.data()[n] != 0) {
            buf_[n] = in.data()[n];
            ++n;
        }
    }
    ~WipedText() { crypto::wipe(buf_, N); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    const u8* data() const { return buf_; }

private:
    u8 buf_[N] = {};
};

}  // namespace jni
