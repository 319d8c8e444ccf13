// PayPass M/Chip and mag-stripe, and the AmEx-like EMV mode on the contact decision steps.
#include "contactless/cl.h"
#include "nalvo/errors.h"

namespace cl {
s32 paypassPrepare(bool) { return 0; }
s32 paypassCheckRead(bool) { return 0; }
s32 paypassMChip() { return EMV_NOT_SUPPORTED; }
s32 paypassMagStripe() { return EMV_NOT_SUPPORTED; }
s32 amexEmvMode() { return EMV_NOT_SUPPORTED; }
}  // namespace cl
extern "C" {
s32 PaypassSelODAMethod(void) { return 0; }
}
