// What the EMV commands of the tool share: the CA key the simulator leaves in the sysroot, hex text.
// (The kernel's callbacks come from the hosts kit: hosts/emv_callbacks.h.)
#pragma once
#include <string>
#include <vector>

#include "nalvo/emv_param.h"
#include "tarvix/types.h"

namespace tool::emv {
std::vector<u8> hexBytes(const std::string& s);
// "RID | index | modulus | exponent | checksum" as the virtual card leaves it, checked and stored.
bool loadCapk(const std::string& path);
// The CA key file of the simulator's EMV cards: $TARVIX_SYSROOT/emv-capk.
std::string defaultCapkPath();
}  // namespace tool::emv
