/* The default host functions of the kernel's Java bridge: EmvCoreInit registers them as the callback
 * table; ConfirmCardNo and OnlineProc are EmvTrans's host record once the Java sdkEmvCoreInit ran. Those that
 * reach Java use the context of the JNI entry point that is running (none outside one: -2 or -1). */
#pragma once
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_param.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Initialises the device library (sdkSysInit) and, when it answered, registers the seventeen defaults
 * (the table of EmvGetDefaultCallbacks, nalvo/emv_defaults.h). It returns nothing: checkDevice()
 * (tarvix/system.h) is 1 afterwards when the device initialised and the defaults are in place, 0 when not
 * (sdkSysInit's reason is in the debug log). It talks to the SP: hold the process lock around it. */
TARVIX_API void EmvCoreInit(void);

/* A contactless APDU through the host's "sdkEmvTransmit" (pucResp holds EMV_APDU_RSP_MAX bytes): 0 with the
 * response and SW1 SW2; -1 when the host failed or answered fewer than 2 or more than EMV_APDU_RSP_MAX bytes.
 * Slot 5 (ExchangeApdu) and slot 6 (GetRand) are the card command layer's (nalvo/emv_cmd.h); with
 * ucUseCallBackApdu, or for contactless APDUs with ucNativeNfcActive, slot 5 sends through the host's
 * "sdkEmvOnExchangeApdu" or, contactless with ucNativeNfcActive, "sdkEmvTransmit". */
TARVIX_API s32 EmvTransmit(const u8* pucCmd, u32 uiCmdLen, u8* pucResp, u32* puiRespLen);
/* Slot 10: the host's choice among the names (an index, or negative to cancel); -2 without the host method. */
TARVIX_API s32 SelApp(s32 siLanguage, const char* const* ppcAppNames, s32 siNum);
/* Slot 12: the Java app's onInputPin answer (its sdkEmvSetPinBlock material) in the form of the kind (see
 * EmvCbInputPIN, emv_param.h): kind 0 online, the host's 8-byte PIN block as it is; kind 1 offline
 * plaintext, the host's 4 to 12 ASCII digits as an ISO 9564 format 2 block; kind 2 offline enciphered, that
 * block enciphered with the ICC key (modulus 25 to 248 bytes). The host's non-zero answer is returned; -2
 * without the host method; -7 when the PIN material or key is unusable. */
TARVIX_API s32 InputPIN(u8 ucKind, const u8* pucChallenge, const void* pvIccPinKey, u8* pucPinData);
/* Slot 13: the host checks the cardholder ID (9F62, 9F61: -9 when absent, empty or not printable ASCII). */
TARVIX_API s32 CertVerify(void);
/* The host confirms the PAN text: 0 goes on; -2 without the host method. */
TARVIX_API s32 ConfirmCardNo(const char* pcPan);
/* The host's online authorisation; its answer, or -2 without the host method. */
TARVIX_API s32 OnlineProc(void);

/* The remaining default slots, which only answer. */
TARVIX_API s32 ReSwipeCard(void);
TARVIX_API s32 ControlLedAndBeep(u8 ucState);
TARVIX_API s32 ShowHint(const char* pcMsg, s32 siLine, s32 siMode);
TARVIX_API s32 GetSumLogByPAN(const u8* pucPan, u8 ucPanLen, u32* puiAmount);
TARVIX_API s32 ReferProc(void);
TARVIX_API s32 AdviceProc(void);

TARVIX_END_DECLS
