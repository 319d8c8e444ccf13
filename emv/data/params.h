// The kernel's process-wide records, callback table, transaction result and the TVR/TSI bits.
#pragma once
#include "nalvo/emv_param.h"

// Declares the records that kernel code shares as globals and names the TVR and TSI bits as byte
// and mask pairs. The set and test functions apply such a pair to the dictionary row of 95 or 9B,
// so a bit set by one step is visible to any later step that reads the row, including a DOL build.
extern EmvTermParam _gtEmvTermParam;
extern EmvTransParam _gtEmvTransParam;
extern EmvAppListRec _gtEmvAppListSelected;
extern EmvCallback _gtEmvCallback;
extern u8 _gucTransResult;

namespace emv {
// One TVR or TSI bit: byte 0..4 of 95, 0..1 of 9B.
struct VerifBit {
    // Offset from the start of the value, counted from 0, so 4 is the last byte of the TVR.
    u8 byte;
    // The bit within that byte; 0x80 is the highest.
    u8 mask;
};

// TVR (95)
inline constexpr VerifBit TVR_ODA_NOT_PERFORMED{0, 0x80};
inline constexpr VerifBit TVR_SDA_FAILED{0, 0x40};
inline constexpr VerifBit TVR_ICC_DATA_MISSING{0, 0x20};
inline constexpr VerifBit TVR_CARD_ON_EXCEPTION_FILE{0, 0x10};
inline constexpr VerifBit TVR_DDA_FAILED{0, 0x08};
inline constexpr VerifBit TVR_CDA_FAILED{0, 0x04};
inline constexpr VerifBit TVR_SDA_SELECTED{0, 0x02};
inline constexpr VerifBit TVR_DIFFERENT_APP_VERSIONS{1, 0x80};
inline constexpr VerifBit TVR_EXPIRED_APP{1, 0x40};
inline constexpr VerifBit TVR_APP_NOT_YET_EFFECTIVE{1, 0x20};
inline constexpr VerifBit TVR_SERVICE_NOT_ALLOWED{1, 0x10};
inline constexpr VerifBit TVR_NEW_CARD{1, 0x08};
inline constexpr VerifBit TVR_CVM_NOT_SUCCESSFUL{2, 0x80};
inline constexpr VerifBit TVR_UNRECOGNISED_CVM{2, 0x40};
inline constexpr VerifBit TVR_PIN_TRY_LIMIT_EXCEEDED{2, 0x20};
inline constexpr VerifBit TVR_PIN_PAD_MISSING{2, 0x10};
inline constexpr VerifBit TVR_PIN_NOT_ENTERED{2, 0x08};
inline constexpr VerifBit TVR_ONLINE_PIN_ENTERED{2, 0x04};
inline constexpr VerifBit TVR_EXCEEDS_FLOOR_LIMIT{3, 0x80};
inline constexpr VerifBit TVR_LCOL_EXCEEDED{3, 0x40};
inline constexpr VerifBit TVR_UCOL_EXCEEDED{3, 0x20};
inline constexpr VerifBit TVR_RANDOMLY_SELECTED_ONLINE{3, 0x10};
inline constexpr VerifBit TVR_MERCHANT_FORCED_ONLINE{3, 0x08};
inline constexpr VerifBit TVR_DEFAULT_TDOL_USED{4, 0x80};
inline constexpr VerifBit TVR_ISSUER_AUTH_FAILED{4, 0x40};
inline constexpr VerifBit TVR_SCRIPT_FAILED_BEFORE_GAC{4, 0x20};
inline constexpr VerifBit TVR_SCRIPT_FAILED_AFTER_GAC{4, 0x10};
// TSI (9B)
inline constexpr VerifBit TSI_ODA_PERFORMED{0, 0x80};
inline constexpr VerifBit TSI_CVM_PERFORMED{0, 0x40};
inline constexpr VerifBit TSI_CARD_RISK_MGMT_PERFORMED{0, 0x20};
inline constexpr VerifBit TSI_ISSUER_AUTH_PERFORMED{0, 0x10};
inline constexpr VerifBit TSI_TERM_RISK_MGMT_PERFORMED{0, 0x08};
inline constexpr VerifBit TSI_SCRIPT_PERFORMED{0, 0x04};

// Setting ORs the mask in: repeating it is harmless, and these functions offer no way to clear a
// bit.
void setTvr(VerifBit bit);
void setTsi(VerifBit bit);
bool testTvr(VerifBit bit);
bool testTsi(VerifBit bit);
// True when every callback slot is filled.
bool callbacksComplete();
}  // namespace emv
