// The contactless payment of the tool: "tarvix tap", and what "pay --tap" runs.
#pragma once
#include "table.h"

namespace tool {
// Arguments as for "pay": --amount, --card PROFILE (a contactless profile put in the field), --trace.
int payTap(const Command& self, const Args& args);
}  // namespace tool
