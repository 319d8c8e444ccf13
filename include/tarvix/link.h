/* SP link of the device library: request frames, receive paths, the device exchange with its
 * recovery, the process lock, the status mappings and the transport drivers.
 * Buffers named "body" are caller-owned and 3088 bytes long unless a size is passed. */
#pragma once
#include "tarvix/errors.h"
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* ---- timer (a 32-bit wall-clock millisecond count) ----------------------------------- */
/* Milliseconds of the wall clock: seconds * 1000 + microseconds / 1000, truncated to 32 bits. */
TARVIX_API u32 sdkSysGetTimer(void);
/* 1 when the unsigned difference now - uiStart is at least uiLimitMs, else 0. */
TARVIX_API s32 sdkSysGetTimerEnd(u32 uiStart, u32 uiLimitMs);

/* ---- frames and receive paths ------------------------------------------------------- */
/* Builds the request frame of the two-byte command code (wire order) and sends it over the
 * transport of the connect mode. Result: the transport's (negative code or count). */
TARVIX_API s32 sdkAPSendData(const u8* pucCmd, const u8* pucData, u32 uiLen);
/* The same frame, carried through the SP's external port. */
TARVIX_API s32 sdkAPSendDataT(const u8* pucCmd, const u8* pucData, u32 uiLen);
/* Receive paths: the response body lands at the start of pucBuf (3088 bytes); result L or a code. */
TARVIX_API s32 sdkAPRecvData(u8* pucBuf, u32 uiTimeoutMs);
TARVIX_API s32 sdkSpiRecvData(u8* pucBuf, u32 uiSize, u32 uiTimeoutMs); /* uiSize is ignored */
TARVIX_API s32 sdkIICRecvData(u8* pucBuf, u32 uiMaxLen, u32 uiTimeoutMs);
TARVIX_API s32 sdkLibUsbRecvData(u8* pucBuf, u32 uiTimeoutMs);
TARVIX_API s32 sdkBluetoothRecvData(u8* pucBuf, u32 uiTimeoutMs);
TARVIX_API s32 sdkUsbRecvData(u8* pucBuf, u32 uiTimeoutMs);
/* External-port tunnel: also stores L in *puiLen. pucBuf holds 3088 bytes. */
TARVIX_API s32 sdkExternalPortRcvT(u32* puiLen, u8* pucBuf);

/* ---- device exchange ------------------------------------------------------------------ */
/* SDK_NOTINIT before initialisation; else opens the transport of the connect mode. */
TARVIX_API s32 sdkDeviceOpen(u32 uiPort, u32 uiRate);
TARVIX_API s32 sysDeviceOpen(u32 uiPort, u32 uiRate);
TARVIX_API s32 sdkDeviceClose(u32 uiPort);
TARVIX_API s32 sysDeviceClose(u32 uiPort);
TARVIX_API s32 sdkDeviceSendData(const u8* pucCmd, const u8* pucData, u32 uiLen);
/* Receives one body (pucBuf: 3088 bytes) with the last-response recovery in modes 0 and 1. */
TARVIX_API s32 sdkDeviceRecvData(u8* pucBuf, u32 uiTimeoutMs);
/* The same for modes 0 and 1 without recovery; other modes give 0. */
TARVIX_API s32 sdkDeviceRecvData2(u8* pucBuf, u32 uiTimeoutMs);
/* Asks the SP to repeat its last response (command 0C 00); result the body length or a code. */
TARVIX_API s32 sdkSysGetLastCmd(u8* pucBuf);

/* Status byte -> result, one per command family (0 stays 0). */
TARVIX_API s32 processSysSpRet(u8 ucStatus);     /* -s */
TARVIX_API s32 processMposSpRet(u8 ucStatus);    /* -s */
TARVIX_API s32 processMagSpRet(u8 ucStatus);     /* -1100 - s */
TARVIX_API s32 processIcSpRet(u8 ucStatus);      /* -1200 - s */
TARVIX_API s32 processRfSpRet(u8 ucStatus);      /* -1300 - s */
TARVIX_API s32 processPrSpRet(u8 ucStatus);      /* -1400 - s */
TARVIX_API s32 processPadSpRet(u8 ucStatus);     /* -1500 - s */
TARVIX_API s32 processLoadKeySpRet(u8 ucStatus); /* -1600 - s */

/* ---- process lock on /dev/share_int_dev ------------------------------------------------ */
/* One process at a time talks to the SP, and an answer carries no command identity: every operation
 * that sends a command (the families of icc.h, rf.h, mifare.h, thaiid.h, system.h, load.h, prn.h,
 * lcd.h, scp03.h, and the exchange functions above) expects the caller to hold this lock. The JNI entry
 * points take it around each call; a native caller takes it, calls, and releases it. Crypto, conversion,
 * file and debug functions need none. */
/* The lock is an exclusive lock on the node, which a terminal's driver provides (on a host:
 * $TARVIX_SYSROOT/dev/share_int_dev, which tarvix-spsim makes). 0 when held: the first try and then 500
 * more, 20 ms apart (about 10 s), before SDK_LOCKTIMEOUT. 0 too when the node is absent: the call then runs
 * unlocked and the debug log says "skip lock". The thread that holds it may take it again; only its
 * last sdkProcessUnlock lets another process in. */
TARVIX_API s32 sdkProcessLock(void);
TARVIX_API void sdkProcessUnlock(void);
/* One try: 0 held, -1 node absent or unreadable, -2 open refused or lock held elsewhere. */
TARVIX_API s32 openShareIntDev(void);
TARVIX_API void closeShareIntDev(void);

/* ---- SPI ------------------------------------------------------------------------------- */
TARVIX_API s32 sdkSpiOpen(const char* pcNode, u8 ucMode, u32 uiClockHz);
TARVIX_API s32 sdkSpiSend(const u8* pucData, u32 uiLen); /* count or a code */
TARVIX_API s32 sdkSpiRecv(u8* pucBuf, u32 uiLen);        /* count or SDK_SPIERR */
TARVIX_API s32 sdkSpiClose(void);

/* ---- UART ports 0..3 (3 is the SP's) ---------------------------------------------------- */
TARVIX_API s32 sdkSetUartName(const char* pcNode); /* port 3's node; more than 12 characters: -1 */
TARVIX_API s32 sdkSetUartSpeed(u32 uiRate);
TARVIX_API s32 sdkUartOpen(u32 uiPort, u32 uiRate);
TARVIX_API s32 sdkUartClose(u32 uiPort);
TARVIX_API s32 sdkUartClear(u32 uiPort);
TARVIX_API s32 sdkUartSend(u32 uiPort, const u8* pucData, u32 uiLen);
TARVIX_API s32 sdkUartRecv(u32 uiPort, u8* pucBuf, u32 uiSize);

/* ---- I2C (/dev/i2c-1) -------------------------------------------------------------------- */
TARVIX_API s32 sdkIICOpen(u32 uiAddress, u32 uiSpeed);
TARVIX_API s32 sdkIICSend(const u8* pucData, u32 uiLen); /* 0 on success, not the count */
TARVIX_API s32 sdkIICRecv(u8* pucBuf, u32 uiLen);
TARVIX_API s32 sdkIICClose(void);

/* ---- USB host library ----------------------------------------------------------------------- */
TARVIX_API s32 sdkLibUsbOpen(u32 uiIgnored, u16 usVendorId, u16 usProductId);
TARVIX_API s32 sdkLibUsbSend(const u8* pucData, u32 uiLen); /* 64-byte packets, zero-filled */
TARVIX_API s32 sdkLibUsbRecv(u8* pucByte, u32 uiTimeoutMs); /* one byte; 0 when delivered */
TARVIX_API s32 sdkLibUsbClose(void);
TARVIX_API s32 resetUsb(void);

/* ---- host channels (connect modes 2 and 3) ---------------------------------------------------- */
typedef struct {
    s32 (*pSend)(const u8* pucFrame, u32 uiSize); /* hands the host the whole request frame */
    s32 (*pRecv)(u8* pucBody, u32 uiTimeoutMs);   /* the host returns the body's length */
} SDK_CALLBACK_FUNC;
TARVIX_API void sdkSetCallBackFunc(const SDK_CALLBACK_FUNC* ptFunc);
TARVIX_API SDK_CALLBACK_FUNC* sdkGetCallBackFunc(void);
TARVIX_API s32 sdkBluetoothSend(const u8* pucFrame, u32 uiSize);
TARVIX_API s32 sdkUsbSend(const u8* pucFrame, u32 uiSize);

/* ---- external port (0C 34 / 0C 35 / 0C 36) ----------------------------------------------------- */
TARVIX_API s32 sdkSetExternalPort(u8 ucEnable, u8 ucPort);
/* Bytes the SP buffered from the external device; pucBuf holds 3088 bytes. */
TARVIX_API s32 sdkExternalPortRcv(u32* puiLen, u8* pucBuf);
/* 1024-byte packages as room allows; 123 for a count of 0. */
TARVIX_API s32 sdkExternalPortSend(u32 uiLen, const u8* pucData);

/* ---- Bluetooth printer pass-through (60 13) ------------------------------------------------------ */
TARVIX_API s32 sdkBlue(u32 uiLen, const u8* pucData, u32* puiFree);
TARVIX_API s32 BlueCheckBuf(void); /* 0 room, SDK_BTPRN_BUSY (520) busy, or a code */
TARVIX_API s32 sendBluePri(u32 uiLen, const u8* pucData);
TARVIX_API s32 sdkBluePri(u32 uiLen, const u8* pucData);
TARVIX_API void releasePrintBuff(void);

/* ---- serial ports and the QR scanner on /dev/ttyUSB0 ---------------------------------------------- */
/* uiSpeedCode is the termios speed constant (B115200). Result the descriptor or SDK_ERR. */
TARVIX_API s32 openSerialPort(const char* pcNode, u32 uiSpeedCode);
TARVIX_API s32 closeSerialPort(s32 siFd);
TARVIX_API s32 readSerialPort(s32 siFd, u8* pucBuf, u32 uiSize); /* at most 1024 bytes per read */
TARVIX_API s32 writeSerialPort(s32 siFd, const u8* pucData, u32 uiLen);
TARVIX_API s32 check_ttyUSB0_node(void); /* 0 present, -1 absent */
TARVIX_API s32 sdkQRScanConnect(void);
TARVIX_API s32 sdkQRScanDisconnect(void);
TARVIX_API s32 sdkQRScanRead(u8* pucBuf, u32 uiSize);
TARVIX_API s32 sdkQRScanSend(const u8* pucData, u32 uiLen);

TARVIX_END_DECLS
