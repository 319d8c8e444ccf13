// The contactless kernels' shared state and steps: entry point, quick path, anti-tear record, PayPass.
#pragma once
#include "tarvix/types.h"

namespace cl {
// Step results the entry point and the quick path hand each other.
inline constexpr s32 kNextCandidate = 16;
inline constexpr u8 kSelOk = 0, kSelNoBf0c = 253, kSelNoFci = 224, kSelSw = 254, kSelExchange = 255, kSelNot6F = 3,
                    kSelPadding = 20, kSelLength = 21;
inline constexpr u8 kGpoOk = 0, kGpo6986 = 253, kGpoSw = 254, kGpoExchange = 255;

u8 kernel();
bool quickKernel();  // qPBOC or the Visa quick path
bool testMode();
bool onlineCapable();
u8* ttq();
// 12-digit BCD as a number.
unsigned long long amount(const u8* bcd);
void setD1(u8 bit);
// 8A as two bytes.
void setArc(u8 a, u8 b);

// Quick path checks of the GPO answer set this when IAD or 9F69 lacked the byte a decision needs.
extern bool gShortCardData;
// Per-transaction reset of the contactless state (exception-file mark, CVM flags).
void resetTransaction();
// What a new presentation of the card clears: a torn transaction that the card comes back to keeps its
// exception-file look-up.
void resetPresentation();
// The exception-file look-up, once per transaction as soon as the PAN is known: 0, or -23 with the
// result set to a decline when the card is on the file.
s32 exceptionCheck();

// Record reading with the contactless checks (slot readAppData).
s32 readAppData();
// fDDA and the kernels' card authentication (slot offlineDataAuth).
s32 offlineDataAuth();
// Verifies the fDDA signature (9F4B) over this presentation's data; 0 or a failure code.
u8 fdda();

// PayPass.
s32 paypassPrepare(bool emvMode);
s32 paypassCheckRead(bool emvMode);
s32 paypassMChip();
s32 paypassMagStripe();
// AmEx-like EMV mode through the contact decision steps.
s32 amexEmvMode();
}  // namespace cl

extern "C" {
s32 Entry_PreTransProc(const u8* pucAmount);
s32 Entry_AppSlt(void);
s32 Entry_FinalSelect(void);
s32 Entry_GetPreProcInterFlg(void);
s32 PaypassGetPreProcFlg(void);
u8 _cl_EmvSelect(u8 ucP1, u8 ucP2, u8 ucNameLen, const u8* pucName, u32* puiLen, u8* pucBody, u8* pucSw);
u8 _cl_AnalysePSEDir(u32 uiLen, const u8* pucDir);
void _cl_GetHighestPriority(u8* pucIndex);
s32 QPboc_AppInit(void);
u8 _cl_EmvGetProcessingOptions(u32 uiLen, const u8* pucData, u32* puiLen, u8* pucBody, u8* pucSw);
s32 QPboc_CardAuth(void);
s32 QPboc_GetCVMType(void);
s32 QPboc_SaveFangba(void);
s32 QPboc_SetFangbaIntoEmvCore(void);
s32 QPboc_ClearFangba(void);
u8 QPboc_FangbaFlag(void);
s32 QPboc_FangbaEffect_ICCIsOrg1(void);
s32 QPboc_FangbaEffect_ICCIsOrg2(void);
s32 PaypassSelODAMethod(void);
s32 PaypassTerminalRiskManagement(void);
s32 PaypassProcGenAC(u8 ucAction);
s32 PaypassMagStripeTrans(void);
s32 PaypassMagStripeCCC(u32 uiLen, const u8* pucData, u32* puiLen, u8* pucBody, u8* pucSw);
}
