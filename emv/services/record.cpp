#include "services/record.h"

#include <cstring>

#include "data/params.h"
#include "nalvo/emv_trans.h"

namespace services {
void clearTransRecord(u8 kernelType, const u8* date) {
    std::memset(&_gtEmvTransParam, 0, sizeof _gtEmvTransParam);
    _gtEmvTransParam.ucTransKernalType = kernelType;
    if (kernelType != EMV_KERNEL_CONTACT) std::memcpy(_gtEmvTransParam.ucReaderTTQ, "\x26\x00\x00\x80", 4);
    std::memcpy(_gtEmvTransParam.ucTransDate, date, 3);
}
}  // namespace services
