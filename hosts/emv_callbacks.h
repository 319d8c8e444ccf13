// The kernel's seventeen callbacks as a native host on the shared kernel starts from them: the parameter
// store's answers (the text of the kernel's own defaults, emv/store/lookups.h), the kernel's default card
// exchange (through the device library's readers) and random source, and quiet answers for a host
// without a cardholder display: the first application, no hint, light or beep, no PIN pad
// (EMV_NO_PINPAD), the cardholder ID accepted, no earlier amount for the PAN, no referral or advice.
// A host replaces the slots it serves itself before sdkEmvSetCallBackFunc.
#pragma once
#include "nalvo/emv_param.h"

namespace hosts {

EmvCallback emvCallbacks();

}  // namespace hosts
