/* The rows of the device library's result codes and the texts of the codes without a row of their own.
 * ROW(name, value, short English text): one row per code; errors.h names every row (error_names.h,
 * generated from these rows: `cmake --build build --target error_names` after editing them) and
 * tarvix_error_text answers its text. RANGE(first, last, text): the text of a code without a row, the
 * first range that holds it; TARVIX_ERROR_UNKNOWN_TEXT beyond every range. A generator for another
 * language's helper reads the same rows (cmake/gen_error_rows.c). A family adds its codes as rows here. */
#pragma once

/* The families' bases: a family's status s becomes base - s. */
#define SDK_MAGERR_BASE (-1100)       /* magnetic stripe reader: base - s */
#define SDK_ICCERR_BASE (-1200)       /* contact and memory cards */
#define SDK_RFERR_BASE (-1300)        /* contactless reader */
#define SDK_PRNERR_BASE (-1400)       /* printer and external-port sends */
#define SDK_PADERR_BASE (-1500)       /* PIN pad and keys */
#define SDK_LOADERR_BASE (-1600)      /* firmware load and key provisioning */
#define SDK_THAIID_PHOTO_ERR_BASE 230 /* + n: photograph chunk n (0..19) */
#define SDK_THAIID_PHOTO_CHUNKS 20

/* clang-format off */
#define TARVIX_ERROR_ROWS(ROW) \
    ROW(SDK_OK,                    0,                       "success") \
    ROW(SDK_LOCKTIMEOUT,           (-2),                    "the process lock was not obtained") \
    ROW(SDK_ERR,                   (-1001),                 "device node unusable, write failed or bad LRC") /* node cannot be opened/configured, write failed, LRC mismatch */ \
    ROW(SDK_PARAMERR,              (-1002),                 "bad parameter") /* bad parameter, missing host-channel callback, buffer too small */ \
    ROW(SDK_TIMEOUT,               (-1003),                 "no answer from the SP in time") /* no (complete) response within the time limit */ \
    ROW(SDK_RECVERR,               (-1004),                 "bad answer length from the SP") /* impossible length, short read, I2C address selection failed */ \
    ROW(SDK_COMNOTOPEN,            (-1007),                 "the UART port is not open") \
    ROW(SDK_NOTSUPPORT,            (-1008),                 "not available on this terminal") /* not available on this platform tag */ \
    ROW(SDK_SPIERR,                (-1009),                 "SPI transfer failed") /* an SPI transfer failed */ \
    ROW(SDK_USBERR,                (-1700),                 "USB device not found, not open or transfer failed") /* USB host library: not found, not open, transfer failed, not claimed */ \
    ROW(SDK_USBINITERR,            (-1702),                 "USB library initialisation failed") /* USB host library initialisation failed */ \
    ROW(SDK_USBLISTERR,            (-1703),                 "USB device list unreadable") /* USB device list empty or unreadable */ \
    ROW(SDK_USBDESCERR,            (-1704),                 "USB device descriptor unreadable") /* a USB device descriptor is unreadable */ \
    ROW(SDK_USBOPENERR,            (-1705),                 "USB device cannot be opened") /* the USB device cannot be opened */ \
    ROW(SDK_SPNAK,                 (-9001),                 "the SP signalled a broken exchange") /* the SP signalled a broken exchange; starts the last-response recovery */ \
    ROW(SDK_NOTINIT,               (-9002),                 "the SP link is not initialised") /* an exchange was opened before initialisation */ \
    /* Codes outside the families' ranges. */ \
    ROW(SDK_LINKTEST_MISMATCH,     (-100),                  "link test pattern differs") /* sdkSpiTest: the echoed pattern differs */ \
    ROW(SDK_BTPRN_STILLBUSY,       (-101),                  "printer still busy") /* Bluetooth printer pass-through: no room after every wait */ \
    ROW(SDK_BTPRN_BUSY,            520,                     "printer busy") /* BlueCheckBuf: 1024 bytes of room or less */ \
    ROW(SDK_PRN_NOTHING,           123,                     "nothing to print") /* sdkPrnBitmap, sdkPrnBitmap2: nothing to print (positive) */ \
    ROW(SDK_PRN_BUSY,              (SDK_PRNERR_BASE - 3),   "printer busy") /* the printer's buffer is busy; sdkPrnBitmap retried five times */ \
    /* Thai national ID card (positive): the step that failed. */ \
    ROW(SDK_THAIID_SELECT_ERR,     225,                     "Thai ID applet refused") /* applet refused with every class byte */ \
    ROW(SDK_THAIID_FIELD1_ERR,     226,                     "Thai ID field 1 read failed") \
    ROW(SDK_THAIID_FIELD2_ERR,     227,                     "Thai ID field 2 read failed") \
    ROW(SDK_THAIID_FIELD3_ERR,     228,                     "Thai ID field 3 read failed") \
    ROW(SDK_THAIID_FIELD4_ERR,     229,                     "Thai ID field 4 read failed") \
    /* Statuses the SP reports for the card readers, as family codes. */ \
    ROW(SDK_ICC_NOCARD,            (SDK_ICCERR_BASE - 1),   "no card in the slot") \
    ROW(SDK_ICC_NOTPOWERED,        (SDK_ICCERR_BASE - 2),   "card not powered") \
    ROW(SDK_ICC_MUTE,              (SDK_ICCERR_BASE - 3),   "card does not answer") \
    ROW(SDK_ICC_BADSLOT,           (SDK_ICCERR_BASE - 4),   "no such slot") \
    ROW(SDK_ICC_BADREQUEST,        (SDK_ICCERR_BASE - 9),   "contact card request refused") \
    ROW(SDK_ICC_SECUREERR,         (SDK_ICCERR_BASE - 10),  "secure channel check failed") \
    ROW(SDK_MEMCARD_WRONGKIND,     (SDK_ICCERR_BASE - 11),  "the card in the slot does not take this command") /* the card in the slot does not take the command */ \
    ROW(SDK_MEMCARD_WRONGCODE,     (SDK_ICCERR_BASE - 16),  "wrong security code") /* wrong security code, tries left */ \
    ROW(SDK_MEMCARD_NOTVERIFIED,   (SDK_ICCERR_BASE - 17),  "security code not presented") /* the code must be presented first */ \
    ROW(SDK_MEMCARD_PROTECTED,     (SDK_ICCERR_BASE - 18),  "protected by the card") /* protected bytes or a blown fuse */ \
    ROW(SDK_MEMCARD_RANGE,         (SDK_ICCERR_BASE - 22),  "beyond the card's memory") /* beyond the card's memory or zones */ \
    ROW(SDK_MEMCARD_BADPARAM,      (SDK_ICCERR_BASE - 23),  "parameter refused by the card") /* the card refused a parameter */ \
    ROW(SDK_MEMCARD_LOCKED,        (SDK_ICCERR_BASE - 24),  "card locked: no tries left") /* the code's tries are used up: the card is locked */ \
    ROW(SDK_RF_NOCARD,             (SDK_RFERR_BASE - 1),    "no card in the field") \
    ROW(SDK_RF_MUTE,               (SDK_RFERR_BASE - 3),    "card does not answer") \
    ROW(SDK_RF_FIELDOFF,           (SDK_RFERR_BASE - 5),    "field is off") \
    ROW(SDK_RF_COLLISION,          (SDK_RFERR_BASE - 6),    "more than one card in the field") \
    ROW(SDK_RF_CARDPRESENT,        (SDK_RFERR_BASE - 7),    "card still in the field") \
    ROW(SDK_RF_NOTIDCARD,          (SDK_RFERR_BASE - 8),    "not an identity card") \
    ROW(SDK_RF_BADREQUEST,         (SDK_RFERR_BASE - 9),    "contactless request refused") \
    ROW(SDK_RF_WRONGKIND,          (SDK_RFERR_BASE - 11),   "the card does not take this command") /* the card in the field does not take the command */ \
    ROW(SDK_RF_AUTHFAILED,         (SDK_RFERR_BASE - 16),   "wrong key or password") \
    ROW(SDK_RF_NOTAUTH,            (SDK_RFERR_BASE - 17),   "not authenticated") /* the block or page needs an authentication first */ \
    ROW(SDK_RF_DENIED,             (SDK_RFERR_BASE - 18),   "refused by the card's access conditions") /* the card's access conditions forbid it */ \
    ROW(SDK_RF_NOTVALUE,           (SDK_RFERR_BASE - 19),   "not a value block") \
    ROW(SDK_RF_OVERFLOW,           (SDK_RFERR_BASE - 20),   "value out of range") \
    ROW(SDK_RF_WRONGLEVEL,         (SDK_RFERR_BASE - 21),   "not at the card's security level") \
    ROW(SDK_RF_RANGE,              (SDK_RFERR_BASE - 22),   "no such block, page or sector") \
    ROW(SDK_RF_CARDPARAM,          (SDK_RFERR_BASE - 23),   "parameter refused by the card") /* the card refused a parameter */ \
    /* DESFire card statuses, which the SP hands on as its own (some land beyond the family's range). */ \
    ROW(SDK_DESFIRE_NOCHANGES,     (SDK_RFERR_BASE - 0x0C), "DESFire: no changes") \
    ROW(SDK_DESFIRE_OUTOFMEMORY,   (SDK_RFERR_BASE - 0x0E), "DESFire: out of memory") \
    ROW(SDK_DESFIRE_ILLEGALCMD,    (SDK_RFERR_BASE - 0x1C), "DESFire: command not allowed here") \
    ROW(SDK_DESFIRE_INTEGRITY,     (SDK_RFERR_BASE - 0x1E), "DESFire: integrity error (communication mode)") \
    ROW(SDK_DESFIRE_NOSUCHKEY,     (SDK_RFERR_BASE - 0x40), "DESFire: no such key") \
    ROW(SDK_DESFIRE_LENGTH,        (SDK_RFERR_BASE - 0x7E), "DESFire: wrong length") \
    ROW(SDK_DESFIRE_PERMISSION,    (SDK_RFERR_BASE - 0x9D), "DESFire: permission denied") \
    ROW(SDK_DESFIRE_PARAMETER,     (SDK_RFERR_BASE - 0x9E), "DESFire: bad parameter") \
    ROW(SDK_DESFIRE_APPNOTFOUND,   (SDK_RFERR_BASE - 0xA0), "DESFire: no such application") \
    ROW(SDK_DESFIRE_AUTHERR,       (SDK_RFERR_BASE - 0xAE), "DESFire: authentication failed") \
    ROW(SDK_DESFIRE_BOUNDARY,      (SDK_RFERR_BASE - 0xBE), "DESFire: beyond the file's limits") \
    ROW(SDK_DESFIRE_DUPLICATE,     (SDK_RFERR_BASE - 0xDE), "DESFire: already exists") \
    ROW(SDK_DESFIRE_FILENOTFOUND,  (SDK_RFERR_BASE - 0xF0), "DESFire: no such file") \
    ROW(SDK_SP_UNKNOWNCMD,         (-254),                  "the SP does not know the command") /* the SP (or its boot loader) does not know the command */ \
    /* Statuses the virtual SP reports for the magnetic stripe reader and the PIN pad, as family codes. */ \
    ROW(SDK_MAG_NOSWIPE,           (SDK_MAGERR_BASE - 1),   "no card swiped") /* no card swiped since the last clear */ \
    ROW(SDK_MAG_NOTOPEN,           (SDK_MAGERR_BASE - 2),   "magnetic stripe reader not open") /* the head is not enabled */ \
    ROW(SDK_PAD_BADREQUEST,        (SDK_PADERR_BASE - 1),   "PIN pad request refused") \
    ROW(SDK_PAD_NOKEY,             (SDK_PADERR_BASE - 2),   "no such key in the PIN pad") /* no such key loaded */ \
    ROW(SDK_PAD_BADLENGTH,         (SDK_PADERR_BASE - 3),   "data length not a whole number of blocks") /* data not a whole number of blocks */ \
    ROW(SDK_PAD_PINPENDING,        (SDK_PADERR_BASE - 4),   "PIN entry not finished") /* PIN entry still running: no Enter yet */ \
    ROW(SDK_PAD_PINCANCELLED,      (SDK_PADERR_BASE - 5),   "PIN entry cancelled") \
    ROW(SDK_PAD_PINTIMEOUT,        (SDK_PADERR_BASE - 6),   "PIN entry timed out") \
    ROW(SDK_PAD_NOPIN,             (SDK_PADERR_BASE - 7),   "no PIN entered") /* no PIN entered to use */ \
    ROW(SDK_PAD_NOCARD,            (SDK_PADERR_BASE - 8),   "no powered card for the offline PIN") /* offline PIN: no powered card in the slot */
/* clang-format on */

/* clang-format off */
#define TARVIX_ERROR_RANGES(RANGE) \
    RANGE(SDK_THAIID_PHOTO_ERR_BASE, SDK_THAIID_PHOTO_ERR_BASE + SDK_THAIID_PHOTO_CHUNKS - 1, "Thai ID photograph read failed") \
    RANGE(1,                         0x7FFFFFFF,                  "positive result") \
    RANGE(-255,                      -1,                          "refused by the SP") \
    RANGE(SDK_ICCERR_BASE + 1,       SDK_MAGERR_BASE,             "magnetic stripe reader error") \
    RANGE(SDK_RFERR_BASE + 1,        SDK_ICCERR_BASE,             "contact card error") \
    RANGE(SDK_PRNERR_BASE + 1,       SDK_RFERR_BASE,              "contactless card error") \
    RANGE(SDK_PADERR_BASE + 1,       SDK_PRNERR_BASE,             "printer error") \
    RANGE(SDK_LOADERR_BASE + 1,      SDK_PADERR_BASE,             "PIN pad error") \
    RANGE(-1699,                     SDK_LOADERR_BASE,            "firmware load error")
/* clang-format on */
#define TARVIX_ERROR_UNKNOWN_TEXT "unknown error"
