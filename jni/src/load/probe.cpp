// Boot-loader probe. Until the boot-loader commands exist the SP is taken to be in its application.
#include "tarvix/load.h"

extern "C" TARVIX_API s32 DeviceJuntoApp(void) { return 0; }
