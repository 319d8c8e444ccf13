// The mobile card read: its own application, two binary files and the bank-card information.
#include <cstring>

#include "cmd/apdu.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"

namespace {
const u8 kMobileAid[] = {0xA0, 0x00, 0x00, 0x03, 0x33, 'C', 'U', 'P', '-', 'M', 'O', 'B', 'I', 'L', 'E'};
constexpr std::size_t kMobileInfo = 116, kMobileEf = 10;
}  // namespace

extern "C" {
s32 sdkReadUpCard(const u8* pucInput7, u8* pucRecord) {
    if (pucInput7 == nullptr || pucRecord == nullptr) return EMV_ARG_ERR;
    u8 body[EMV_CMD_BODY_MAX];
    u32 len = 0;
    s32 r = EmvSelectApp(0x04, 0x00, kMobileAid, sizeof kMobileAid, &len, body, nullptr);
    if (r != 0) return r;
    u8 ef[kMobileEf] = {};
    r = EmvReadBinary(0x82, 0x00, &len, body, nullptr);
    if (r != 0) return r;
    std::memcpy(ef, body, len < kMobileEf ? len : kMobileEf);
    r = EmvReadBinary(0x83, 0x00, &len, body, nullptr);
    if (r != 0) return r;
    r = EmvGetBankCardInfo(0x02, 0x00, pucInput7, &len, body, nullptr);
    if (r != 0) return r;
    std::memset(pucRecord, 0, EMV_MOBILE_CARD_REC);
    std::memcpy(pucRecord, body, len < kMobileInfo ? len : kMobileInfo);
    std::memcpy(pucRecord + kMobileInfo, pucInput7, 7);
    std::memcpy(pucRecord + kMobileInfo + 7, ef, kMobileEf);
    return 0;
}
}
