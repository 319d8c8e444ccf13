// Card responses of arbitrary bytes through the dictionary parser, from a cleared dictionary each run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nalvo/emv_tlv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClearALLTLVData();
    AllSeparateBER_TLV(data, static_cast<u32>(size));
    // A value found in the list can be as long as the list itself.
    std::vector<u8> out(size + 1);
    u32 len = 0;
    sdkEmvFindTLV(data, static_cast<u32>(size), 0x9F36, out.data(), &len);
    sdkFindTagFromTLVList(static_cast<u32>(size), data, 0x5A);
    if (size <= 512) {
        u8 rest[512];
        GetBER_TLVByTag(static_cast<u32>(size), data, 0x9F4B, &len, rest);
    }
    return 0;
}
