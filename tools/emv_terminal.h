// What the EMV commands of the tool share: where the simulator leaves its cards' CA keys, hex text.
// (The kernel's callbacks come from the hosts kit: hosts/emv_callbacks.h.)
#pragma once
#include <string>
#include <vector>

#include "nalvo/emv_param.h"
#include "tarvix/types.h"

namespace tool::emv {
std::vector<u8> hexBytes(const std::string& s);
// The CA key file of the simulator's EMV cards: $TARVIX_SYSROOT/emv-capk.
std::string defaultCapkPath();
}  // namespace tool::emv
