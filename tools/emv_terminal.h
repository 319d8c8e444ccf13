// What the EMV commands of the tool share: the parameter store as the kernel's callbacks, the CA key
// the simulator leaves in the sysroot, hex text.
#pragma once
#include <string>
#include <vector>

#include "nalvo/emv_param.h"
#include "tarvix/types.h"

namespace tool::emv {
s32 appNum();
s32 loadApp(s32 i, EmvAppListRec* r);
s32 capkNum();
s32 loadCapkBy(const u8* rid, u8 index, EmvCapkRec* k);
s32 notRevoked(const u8*, u8, const u8*);
s32 notListed(const u8*, u8, u8);
std::vector<u8> hexBytes(const std::string& s);
// "RID | index | modulus | exponent | checksum" as the virtual card leaves it, checked and stored.
bool loadCapk(const std::string& path);
// The CA key file of the simulator's EMV cards: $TARVIX_SYSROOT/emv-capk.
std::string defaultCapkPath();
}  // namespace tool::emv
