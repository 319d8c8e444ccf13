// What the commands of the field's memory cards (mifare, ntag, desfire) share: finding the card
// and printing bytes.
#pragma once
#include <cstdio>

#include "connection.h"
#include "report.h"
#include "tarvix/rf.h"

namespace tool {

// Initialises and finds the card in the field; the exit code when that fails.
inline int cardInField() {
    if (int e = connect(); e != kOk) return e;
    if (int e = report("field on", locked("sdkRfPowerOn", sdkRfPowerOn)); e != kOk) return e;
    u8 type = 0, uidLen = 0, infoLen = 0, uid[SDK_RF_UID_MAX], info[SDK_RF_UID_MAX];
    return report("card search",
                  locked("sdkRfSearchCard", [&] { return sdkRfSearchCard(0, &type, &uidLen, uid, &infoLen, info); }));
}

inline void printBytes(const u8* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) std::printf("%s%02X", i == 0 ? "" : " ", p[i]);
    std::printf("\n");
}

}  // namespace tool
