// What the EMV commands of the tool share: the parameter store as the kernel's callbacks, where the
// simulator leaves its cards' CA keys, hex text.
#pragma once
#include <string>
#include <vector>

#include "nalvo/emv_param.h"
#include "tarvix/types.h"

namespace tool::emv {
s32 appNum();
s32 loadApp(s32 i, EmvAppListRec* r);
s32 loadCapkBy(const u8* rid, u8 index, EmvCapkRec* k);
s32 notRevoked(const u8*, u8, const u8*);
s32 notListed(const u8*, u8, u8);
std::vector<u8> hexBytes(const std::string& s);
// The CA key file of the simulator's EMV cards: $TARVIX_SYSROOT/emv-capk.
std::string defaultCapkPath();
}  // namespace tool::emv
