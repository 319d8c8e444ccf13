/* Result codes of the device library: 0 is success, every failure a negative code.
 * A family's non-zero status byte s becomes -s or the family base minus s. */
#pragma once

#define SDK_OK 0
#define SDK_LOCKTIMEOUT (-2)   /* the process lock was not obtained */
#define SDK_ERR (-1001)        /* node cannot be opened/configured, write failed, LRC mismatch */
#define SDK_PARAMERR (-1002)   /* bad parameter, missing host-channel callback, buffer too small */
#define SDK_TIMEOUT (-1003)    /* no (complete) response within the time limit */
#define SDK_RECVERR (-1004)    /* impossible length, short read, I2C address selection failed */
#define SDK_COMNOTOPEN (-1007) /* the UART port is not open */
#define SDK_NOTSUPPORT (-1008) /* not available on this platform tag */
#define SDK_SPIERR (-1009)     /* an SPI transfer failed */

#define SDK_MAGERR_BASE (-1100)  /* magnetic stripe reader: base - s */
#define SDK_ICCERR_BASE (-1200)  /* contact and memory cards */
#define SDK_RFERR_BASE (-1300)   /* contactless reader */
#define SDK_PRNERR_BASE (-1400)  /* printer and external-port sends */
#define SDK_PADERR_BASE (-1500)  /* PIN pad and keys */
#define SDK_LOADERR_BASE (-1600) /* firmware load and key provisioning */

#define SDK_USBERR (-1700)     /* USB host library: not found, not open, transfer failed, not claimed */
#define SDK_USBINITERR (-1702) /* USB host library initialisation failed */
#define SDK_USBLISTERR (-1703) /* USB device list empty or unreadable */
#define SDK_USBDESCERR (-1704) /* a USB device descriptor is unreadable */
#define SDK_USBOPENERR (-1705) /* the USB device cannot be opened */

#define SDK_SPNAK (-9001)   /* the SP signalled a broken exchange; starts the last-response recovery */
#define SDK_NOTINIT (-9002) /* an exchange was opened before initialisation */
