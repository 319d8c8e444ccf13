/* Boot loader, firmware download and key provisioning of the SP. */
#pragma once
#include "tarvix/types.h"

TARVIX_BEGIN_DECLS

/* Boot-loader probe run by sdkSysInitialize on UART: brings an SP found in its boot loader back to its
 * application. Returns 0, or a negative result code. */
TARVIX_API s32 DeviceJuntoApp(void);

TARVIX_END_DECLS
