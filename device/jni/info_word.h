// A 32-bit information word handed to Java as its 4 bytes in memory order (printer and display).
#pragma once
#include <cstring>

#include "jni/bridge.h"

namespace jni {

template <s32 (*F)(u32*)>
s32 infoWord(JNIEnv* env, jbyteArray jOut) {
    OutBytes<sizeof(u32)> out(env, jOut);
    return checkFirst({out.first(sizeof(u32))}, [&] {
        u32 info = 0;
        s32 ret = F(&info);
        std::memcpy(out.data(), &info, sizeof info);
        return ret;
    });
}

}  // namespace jni
