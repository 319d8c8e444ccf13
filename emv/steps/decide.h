// The decision half of the contact transaction: restrictions, cardholder verification, terminal risk
// management, action analysis, online completion and issuer scripts. Each step reads the dictionary
// and writes TVR, TSI, 9F34, 8A and the transaction result; the contactless kernels call them too.
#pragma once
#include <cstdint>

#include "tarvix/types.h"

extern u8 _gucPINEnter;

namespace decide {
using u64 = std::uint64_t;
using s64 = std::int64_t;
// 12-digit BCD amount (6 bytes) as a number; non-digit nibbles count as 0.
u64 bcdAmount(const u8* bcd);
// Amount authorised plus amount other for the limits and the CVM amounts, with the cashback counted
// once: when initiation already folded 9F03 into 9F02 it is not added again.
u64 transactionTotal();
// 8A as two characters.
void setArc(const char* two);
// Card and terminal both offer CDA.
bool cdaBoth();
// CVM results byte 1..3 (0-based index).
u8* cvmResults();
// CDOL2 built and the second GENERATE AC sent: 0, -1, -4, -73, or -9 for an unusable CDOL2.
s32 secondGenerateAc(u8 requested, bool strict);
// Per-transaction reset of the decision state (PIN flags, PIN data, script results).
void reset();
// Requested cryptogram types.
inline constexpr u8 kAac = 0x00;
inline constexpr u8 kTc = 0x40;
inline constexpr u8 kArqc = 0x80;
// CVM step results.
inline constexpr u8 kPinOk = 0;
inline constexpr u8 kPinNotEntered = 1;
inline constexpr u8 kPinBadKey = 2;
inline constexpr u8 kPinFailed = 3;
inline constexpr u8 kPinUnsupported = 136;
inline constexpr u8 kPinRevoked = 238;
inline constexpr u8 kPinNoChallenge = 253;
inline constexpr u8 kPinError = 254;
}  // namespace decide

extern "C" {
s32 _ProcessRestrictions(void);
s32 _CardholderVerification(void);
u8 CheckCVMCondition(const u8* pucRule, u32 uiAmountX, u32 uiAmountY);
u8 OnlinePINProcessing(u8 ucFlag);
u8 _OfflinePINProcessing(u8 ucKind);
u8 GetIccPINPK(u16* pusKeyLen, u8* pucModulus);
s32 _TerminalRiskManagement(void);
u8 check_value(const u8* pucActionCode);
u8 TerminalAction(void);
void CardActionAnalysis(void);
s32 ProcReasonAdvice(u8 ucCid);
s32 _TerminalAndCardActionAnalysis(void);
s32 FirstGACCdaFailProess(void);
s32 _OnlineProcessing(s32 siHostResult);
u8 IssuertoCardScriptProcessing(u8 ucWhich);
u8 CalcIssuerLen(u32 uiLen, const u8* pucScripts);
void GenIssuerResult(u8 ucStatus, u8 ucCount, const u8* pucScriptId);
}
