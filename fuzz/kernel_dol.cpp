// Arbitrary DOLs through the DOL builder: the first byte picks the DOL, the second the card's AIP and
// terminal CDA support, the rest is the DOL as the card sent it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/dict.h"
#include "data/params.h"
#include "nalvo/emv_tlv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const u32 kDols[] = {0x8C, 0x8D, 0x97, 0x9F38, 0x9F49, 0x9F51, 0x9F5B, 0x9F69};
    static const u8 kRows[] = {CDOL1_8C, CDOL2_8D, TDOL_97, PDOL_9F38, DDOL_9F49, DRDOL_9F51, DSDOL_9F5B, UDOL_9F69};
    if (size < 2) return 0;
    ClearALLTLVData();
    gTagData_8C[0] = 0;
    gTagData_8D[0] = 0;
    const u32 dolTag = kDols[data[0] % 8];
    const u8 index = kRows[data[0] % 8];
    const u8 aip[2] = {static_cast<u8>(data[1] & 0x01), 0};
    sdkEmvSetTLVData(0x82, aip, 2);
    _gtEmvTermParam.ucTermCapa[2] = (data[1] & 0x02) ? 0x08 : 0x00;
    _gtEmvTransParam.ucTransType = (data[1] & 0x04) ? 0x09 : 0x00;
    const u8 pan[8] = {0x62, 0x22, 0x02, 0x12, 0x34, 0x56, 0x78, 0x90};
    sdkEmvSetTLVData(0x5A, pan, sizeof pan);
    const size_t dolLen = size - 2;
    if (!dict::store(index, data + 2, dolLen)) return 0;
    buildDOL(dolTag);
    if (dolTag == 0x8C || dolTag == 0x8D) BuildTDOL(dolTag == 0x8C ? 1 : 2);
    DolGetByTag(index, 0x9F37);
    return 0;
}
