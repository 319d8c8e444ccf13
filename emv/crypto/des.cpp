// The kernel's DES entry points: SingleDes and TripleDes.
#include "common/crypto/des_core.h"
#include "nalvo/crypto.h"

namespace {
using crypto::desCryptInPlace;
using crypto::kDesKey;
}  // namespace

void SingleDes(u8* pucData, const u8* pucKey, u8 ucFlag) { desCryptInPlace(pucData, pucKey, kDesKey, ucFlag == 1); }
void TripleDes(u8* pucData, const u8* pucKey, u8 ucFlag) { desCryptInPlace(pucData, pucKey, 2 * kDesKey, ucFlag != 0); }
