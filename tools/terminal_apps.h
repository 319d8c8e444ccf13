// The terminal's application list of the EMV commands: --aid, repeatable, or the command's own
// default list.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "line.h"
#include "tarvix/types.h"

namespace tool::emv {

using Aid = std::vector<u8>;

// The AIDs a payment terminal commonly lists, for a card of any scheme in a reader; what "tarvix
// pay" uses without --aid.
extern const std::initializer_list<const char*> kPaymentAids;

// Every --aid of the line (hex, 5 to 16 bytes each), or the defaults when there is none; false
// after refusing a malformed one.
bool readAids(Line& line, std::initializer_list<const char*> defaults, std::vector<Aid>& aids);

// "A0000000031010 A0000000041010 ..." for help texts and lines on stdout.
std::string aidList(const std::vector<Aid>& aids);

}  // namespace tool::emv
