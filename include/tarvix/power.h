/* Platform detection and power control of the device library: the platform tag from the system
 * property, and the files that switch the printer module, QR scanner, fingerprint and UART power.
 * A failed file write returns the file helper's error (-1). */
#pragma once
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* ---- platform ----------------------------------------------------------------------------- */
/* Detects the tag from "ro.qmr.platform.tag" ("qmrpt000".."qmrpt004", "qmrpt009".."qmrpt023" give
 * their number, anything else 19), stores and returns it. On a Linux host the property is the line
 * "ro.qmr.platform.tag=qmrpt002" of $TARVIX_SYSROOT/system/build.prop (tag 2: the SP on UART at
 * dev/ttyMT1, where tarvix-spsim listens; the simulator writes that line into a sysroot without one);
 * without the line a sysroot is tag 19, whose SP is on /dev/ttyS1. */
TARVIX_API s32 getDeviceplatformTag(void);
/* The stored tag (0 before the first detection). */
TARVIX_API s32 getgdevicePlatform(void);
/* "ro.product.model": "Q52M" 0, "Q52R" 1, anything else -1. */
TARVIX_API s32 getDeviceType(void);
/* UART node names by model, as they stand (no leading slash); pcName holds 12 bytes. 0 or -1. */
TARVIX_API s32 getUart0InterfaceName(char* pcName);
TARVIX_API s32 getUart1InterfaceName(char* pcName);

/* ---- printer module power ------------------------------------------------------------------ */
/* 0 powered, -1 not powered, 255 no such control, the tag itself on tags 2, 9, 11; a failed read of
 * the status file gives its error. Host channels (modes 2 and 3): 0 at once. */
TARVIX_API s32 getDevicePowerStatus(void);
/* Powers the module unless the status says it is (0) or cannot be (255, returned). */
TARVIX_API s32 sdkSysPowerOn(void);
/* Writes "0" by the platform's table; -1 on platforms without the control. */
TARVIX_API s32 sdkSysPowerOff(void);
/* Printer-module voltage ("4" on, "3" off) on tags 2, 9, 11; -1 elsewhere. */
TARVIX_API s32 sdkK47mVoltsOn(void);
TARVIX_API s32 sdkK47mVoltsOff(void);

/* ---- QR scanner, fingerprint, UART and USB power --------------------------------------------- */
/* Non-zero low byte of siOn means on. */
TARVIX_API s32 sdkSysQRScanerPowerCtrl(s32 siOn);
TARVIX_API s32 sdkQRScanerCtrl(s32 siOn);
TARVIX_API s32 sdkFingerPrintPower(s32 siOn);
/* Writes the decimal text of siValue to the caller's file (used as given). */
TARVIX_API s32 DevicePowerOperate(const char* pcPath, s32 siValue);
/* By "ro.product.model"; -1 for a model without the file. */
TARVIX_API s32 Uart0PowerOperate(s32 siOn);
TARVIX_API s32 Uart1PowerOperate(s32 siOn);
TARVIX_API s32 UsbDevicePowerOperate(s32 siOn);

TARVIX_END_DECLS
