// TC hash value (98): SHA-1 over the TDOL data, from the card's TDOL or the application's default one.
#include <cstring>

#include "data/dict.h"
#include "data/dol.h"
#include "data/params.h"
#include "data/tlv.h"
#include "nalvo/crypto.h"

namespace {
// Computes the hash that a CDOL listing 98 asks for. BuildTDOL borrows the TDOL row: it saves the
// row, lets buildDOL replace the list with data, hashes that data into 98 and puts the row back.
// It has to run before buildDOL handles the CDOL in question, because that build copies 98 from
// the dictionary.
constexpr u32 kTagTcHash = 0x98;
constexpr u32 kTagTdol = 0x97;
constexpr std::size_t kShaLen = 20;
constexpr std::size_t kDolMax = 252;

// The CDOL as the card sent it: the saved copy once the row holds built data.
bool cdolList(u8 which, const u8** list, std::size_t* len) {
    const u8* saved = which == 1 ? gTagData_8C : gTagData_8D;
    const u8 row = which == 1 ? CDOL1_8C : CDOL2_8D;
    // buildDOL leaves a length in byte 0, so nonzero means a saved list exists and is preferred to
    // the row.
    if (saved[0] != 0) {
        *list = saved + 1;
        *len = saved[0];
        return true;
    }
    *list = _gtDataDict[row].pContent;
    *len = _gtDataDict[row].len > 0 ? static_cast<std::size_t>(_gtDataDict[row].len) : 0;
    return *len > 0;
}

bool listsTcHash(const u8* list, std::size_t len) {
    std::size_t at = 0;
    while (at < len) {
        tlv::Header e{};
        if (!tlv::decodeHeader(list + at, len - at, &e) || e.tag == 0) return false;
        if (e.tag == kTagTcHash) return true;
        // DOL entries carry no value, so the next one starts right after the header.
        at += e.headLen;
    }
    return false;
}
}  // namespace

extern "C" u8 BuildTDOL(u8 ucWhich) {
    if (ucWhich != 1 && ucWhich != 2) return dol::kUnusable;
    const u8* cdol = nullptr;
    std::size_t cdolLen = 0;
    if (!cdolList(ucWhich, &cdol, &cdolLen) || !listsTcHash(cdol, cdolLen)) return dol::kOk;

    DataDictEntry& tdol = _gtDataDict[TDOL_97];
    u8 saved[kDolMax];
    const std::size_t savedLen = tdol.len > 0 ? static_cast<std::size_t>(tdol.len) : 0;
    std::memcpy(saved, tdol.pContent, savedLen);

    u8 result = dol::kOk;
    const u8* data = saved;  // with neither TDOL the hash is over no data
    std::size_t dataLen = 0;
    const u8 defaultLen = _gtEmvAppListSelected.ucTdol[0];
    if (savedLen == 0 && defaultLen > 0 && defaultLen <= kDolMax) {
        dict::store(TDOL_97, _gtEmvAppListSelected.ucTdol + 1, defaultLen);
        // Set before the build, so that a TDOL listing 95 is hashed with this bit in it.
        emv::setTvr(emv::TVR_DEFAULT_TDOL_USED);
    }
    if (tdol.len > 0) {
        result = buildDOL(kTagTdol);
        // data and dataLen are taken after buildDOL, when the row holds the built data.
        data = tdol.pContent;
        dataLen = static_cast<std::size_t>(tdol.len);
    }
    if (result == dol::kOk) {
        u8 hash[kShaLen];
        EmvHash(data, static_cast<u32>(dataLen), hash);
        dict::store(TC_HASH_98, hash, kShaLen);
    }
    // Runs after a failed build too, and only after hashing, since data may point into this row.
    dict::store(TDOL_97, saved, savedLen);
    return result;
}
