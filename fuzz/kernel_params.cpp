// Host TLV parameter lists through the three loaders and back out through the exports.
#include <cstddef>
#include <cstdint>

#include "nalvo/emv_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Records stay in the store from one input to the next. A list is emptied only once it is
    // full, so a loader starts with room for at least one record and often meets records from
    // earlier inputs.
    if (GetAppListRecNum() >= EMV_APP_LIST_MAX) DeleteAppListRecFile();
    if (GetCapkRecNum() >= EMV_CAPK_LIST_MAX) DeleteCapkRecFile();
    if (GetRevocationListRecNum() >= EMV_REVOC_LIST_MAX) DeleteRevocationListFile();
    const u8* list = data + 1;
    const u32 len = static_cast<u32>(size - 1);
    u8 out[700];
    u32 outLen = 0;
    switch (data[0] % 3) {
        case 0:
            // The loop exports every stored record, those of earlier inputs included, not just the
            // ones loaded now.
            if (UpdateAidParam(list, len) == 0) {
                for (u32 i = 0; i < GetAppListRecNum(); ++i) sdkEmvGetAppTLVList(i, out, data[0], &outLen);
            }
            break;
        case 1:
            if (UpdateCapkParam(list, len) == 0) {
                for (u32 i = 0; i < GetCapkRecNum(); ++i) sdkEmvGetCapkTLVList(i, out, sizeof out, &outLen);
            }
            break;
        default:
            UpdateRevocationList(list, len);
            break;
    }
    return 0;
}
