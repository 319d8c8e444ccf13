// Shared by the targets that feed SP answers over the host channel: the callbacks go in once and
// the link counts as initialised, so every call goes straight to the channel.
#pragma once
#include "link/state.h"
#include "tarvix/link.h"

namespace fuzzhost {

inline void useHostChannel(s32 (*send)(const u8*, u32), s32 (*recv)(u8*, u32)) {
    static SDK_CALLBACK_FUNC f{send, recv};
    static const bool ready = [] {
        sdkSetCallBackFunc(&f);
        sp::markInitialised(sp::kModeBluetooth);
        return true;
    }();
    (void)ready;
}

}  // namespace fuzzhost
