/* Result codes of the device library: 0 is success, every failure a negative code.
 * A family's non-zero status byte s becomes -s or the family base minus s.
 * A few operations return a positive code (Thai ID, the printer pass-through); they are named below. */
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

/* Codes outside the families' ranges. */
#define SDK_LINKTEST_MISMATCH (-100)       /* sdkSpiTest: the echoed pattern differs */
#define SDK_BTPRN_STILLBUSY (-101)         /* Bluetooth printer pass-through: no room after every wait */
#define SDK_BTPRN_BUSY 520                 /* BlueCheckBuf: 1024 bytes of room or less */
#define SDK_PRN_NOTHING 123                /* sdkPrnBitmap, sdkPrnBitmap2: nothing to print (positive) */
#define SDK_PRN_BUSY (SDK_PRNERR_BASE - 3) /* the printer's buffer is busy; sdkPrnBitmap retried five times */

/* Thai national ID card (positive): the step that failed. */
#define SDK_THAIID_SELECT_ERR 225 /* applet refused with every class byte */
#define SDK_THAIID_FIELD1_ERR 226
#define SDK_THAIID_FIELD2_ERR 227
#define SDK_THAIID_FIELD3_ERR 228
#define SDK_THAIID_FIELD4_ERR 229
#define SDK_THAIID_PHOTO_ERR_BASE 230 /* + n: photograph chunk n (0..19) */
#define SDK_THAIID_PHOTO_CHUNKS 20

/* Statuses the SP reports for the card readers, as family codes. */
#define SDK_ICC_NOCARD (SDK_ICCERR_BASE - 1)
#define SDK_ICC_NOTPOWERED (SDK_ICCERR_BASE - 2)
#define SDK_ICC_MUTE (SDK_ICCERR_BASE - 3)
#define SDK_ICC_BADSLOT (SDK_ICCERR_BASE - 4)
#define SDK_ICC_BADREQUEST (SDK_ICCERR_BASE - 9)
#define SDK_ICC_SECUREERR (SDK_ICCERR_BASE - 10)
#define SDK_MEMCARD_WRONGKIND (SDK_ICCERR_BASE - 11)   /* the card in the slot does not take the command */
#define SDK_MEMCARD_WRONGCODE (SDK_ICCERR_BASE - 16)   /* wrong security code, tries left */
#define SDK_MEMCARD_NOTVERIFIED (SDK_ICCERR_BASE - 17) /* the code must be presented first */
#define SDK_MEMCARD_PROTECTED (SDK_ICCERR_BASE - 18)   /* protected bytes or a blown fuse */
#define SDK_MEMCARD_RANGE (SDK_ICCERR_BASE - 22)       /* beyond the card's memory or zones */
#define SDK_MEMCARD_BADPARAM (SDK_ICCERR_BASE - 23)    /* the card refused a parameter */
#define SDK_MEMCARD_LOCKED (SDK_ICCERR_BASE - 24)      /* the code's tries are used up: the card is locked */
#define SDK_RF_NOCARD (SDK_RFERR_BASE - 1)
#define SDK_RF_MUTE (SDK_RFERR_BASE - 3)
#define SDK_RF_FIELDOFF (SDK_RFERR_BASE - 5)
#define SDK_RF_COLLISION (SDK_RFERR_BASE - 6)
#define SDK_RF_CARDPRESENT (SDK_RFERR_BASE - 7)
#define SDK_RF_NOTIDCARD (SDK_RFERR_BASE - 8)
#define SDK_RF_BADREQUEST (SDK_RFERR_BASE - 9)
#define SDK_RF_WRONGKIND (SDK_RFERR_BASE - 11)  /* the card in the field does not take the command */
#define SDK_RF_AUTHFAILED (SDK_RFERR_BASE - 16) /* wrong key or password */
#define SDK_RF_NOTAUTH (SDK_RFERR_BASE - 17)    /* the block or page needs an authentication first */
#define SDK_RF_DENIED (SDK_RFERR_BASE - 18)     /* the card's access conditions forbid it */
#define SDK_RF_NOTVALUE (SDK_RFERR_BASE - 19)   /* not a value block */
#define SDK_RF_OVERFLOW (SDK_RFERR_BASE - 20)   /* value out of range */
#define SDK_RF_WRONGLEVEL (SDK_RFERR_BASE - 21) /* not at the card's security level */
#define SDK_RF_RANGE (SDK_RFERR_BASE - 22)      /* no such block, page or sector */
#define SDK_RF_CARDPARAM (SDK_RFERR_BASE - 23)  /* the card refused a parameter */
/* DESFire card statuses, which the SP hands on as its own (some land beyond the family's range). */
#define SDK_DESFIRE_NOCHANGES (SDK_RFERR_BASE - 0x0C)
#define SDK_DESFIRE_OUTOFMEMORY (SDK_RFERR_BASE - 0x0E)
#define SDK_DESFIRE_ILLEGALCMD (SDK_RFERR_BASE - 0x1C)
#define SDK_DESFIRE_INTEGRITY (SDK_RFERR_BASE - 0x1E)
#define SDK_DESFIRE_NOSUCHKEY (SDK_RFERR_BASE - 0x40)
#define SDK_DESFIRE_LENGTH (SDK_RFERR_BASE - 0x7E)
#define SDK_DESFIRE_PERMISSION (SDK_RFERR_BASE - 0x9D)
#define SDK_DESFIRE_PARAMETER (SDK_RFERR_BASE - 0x9E)
#define SDK_DESFIRE_APPNOTFOUND (SDK_RFERR_BASE - 0xA0)
#define SDK_DESFIRE_AUTHERR (SDK_RFERR_BASE - 0xAE)
#define SDK_DESFIRE_BOUNDARY (SDK_RFERR_BASE - 0xBE)
#define SDK_DESFIRE_DUPLICATE (SDK_RFERR_BASE - 0xDE)
#define SDK_DESFIRE_FILENOTFOUND (SDK_RFERR_BASE - 0xF0)
#define SDK_SP_UNKNOWNCMD (-254) /* the SP (or its boot loader) does not know the command */
/* Statuses the virtual SP reports for the magnetic stripe reader and the PIN pad, as family codes. */
#define SDK_MAG_NOSWIPE (SDK_MAGERR_BASE - 1)      /* no card swiped since the last clear */
#define SDK_MAG_NOTOPEN (SDK_MAGERR_BASE - 2)      /* the head is not enabled */
#define SDK_PAD_BADREQUEST (SDK_PADERR_BASE - 1)   /* PIN pad request refused */
#define SDK_PAD_NOKEY (SDK_PADERR_BASE - 2)        /* no such key loaded */
#define SDK_PAD_BADLENGTH (SDK_PADERR_BASE - 3)    /* data not a whole number of blocks */
#define SDK_PAD_PINPENDING (SDK_PADERR_BASE - 4)   /* PIN entry still running: no Enter yet */
#define SDK_PAD_PINCANCELLED (SDK_PADERR_BASE - 5) /* PIN entry cancelled */
#define SDK_PAD_PINTIMEOUT (SDK_PADERR_BASE - 6)   /* PIN entry timed out */
#define SDK_PAD_NOPIN (SDK_PADERR_BASE - 7)        /* no PIN entered to use */
#define SDK_PAD_NOCARD (SDK_PADERR_BASE - 8)       /* offline PIN: no powered card in the slot */

/* A short English text for a result code (never null). A family code without a text of its own
 * gives the family's text; the status is then SDK_xxxERR_BASE - code. Families add their rows here. */
static inline const char* tarvix_error_text(int code) {
    switch (code) {
        case SDK_OK:
            return "success";
        case SDK_LOCKTIMEOUT:
            return "the process lock was not obtained";
        case SDK_ERR:
            return "device node unusable, write failed or bad LRC";
        case SDK_PARAMERR:
            return "bad parameter";
        case SDK_TIMEOUT:
            return "no answer from the SP in time";
        case SDK_RECVERR:
            return "bad answer length from the SP";
        case SDK_COMNOTOPEN:
            return "the UART port is not open";
        case SDK_NOTSUPPORT:
            return "not available on this terminal";
        case SDK_SPIERR:
            return "SPI transfer failed";
        case SDK_USBERR:
            return "USB device not found, not open or transfer failed";
        case SDK_USBINITERR:
            return "USB library initialisation failed";
        case SDK_USBLISTERR:
            return "USB device list unreadable";
        case SDK_USBDESCERR:
            return "USB device descriptor unreadable";
        case SDK_USBOPENERR:
            return "USB device cannot be opened";
        case SDK_SPNAK:
            return "the SP signalled a broken exchange";
        case SDK_NOTINIT:
            return "the SP link is not initialised";
        case SDK_LINKTEST_MISMATCH:
            return "link test pattern differs";
        case SDK_BTPRN_STILLBUSY:
            return "printer still busy";
        case SDK_BTPRN_BUSY:
            return "printer busy";
        case SDK_PRN_NOTHING:
            return "nothing to print";
        case SDK_PRN_BUSY:
            return "printer busy";
        case SDK_SP_UNKNOWNCMD:
            return "the SP does not know the command";
        case SDK_THAIID_SELECT_ERR:
            return "Thai ID applet refused";
        case SDK_THAIID_FIELD1_ERR:
            return "Thai ID field 1 read failed";
        case SDK_THAIID_FIELD2_ERR:
            return "Thai ID field 2 read failed";
        case SDK_THAIID_FIELD3_ERR:
            return "Thai ID field 3 read failed";
        case SDK_THAIID_FIELD4_ERR:
            return "Thai ID field 4 read failed";
        case SDK_ICC_NOCARD:
            return "no card in the slot";
        case SDK_ICC_NOTPOWERED:
            return "card not powered";
        case SDK_ICC_MUTE:
            return "card does not answer";
        case SDK_ICC_BADSLOT:
            return "no such slot";
        case SDK_ICC_BADREQUEST:
            return "contact card request refused";
        case SDK_ICC_SECUREERR:
            return "secure channel check failed";
        case SDK_MEMCARD_WRONGKIND:
            return "the card in the slot does not take this command";
        case SDK_MEMCARD_WRONGCODE:
            return "wrong security code";
        case SDK_MEMCARD_NOTVERIFIED:
            return "security code not presented";
        case SDK_MEMCARD_PROTECTED:
            return "protected by the card";
        case SDK_MEMCARD_RANGE:
            return "beyond the card's memory";
        case SDK_MEMCARD_BADPARAM:
            return "parameter refused by the card";
        case SDK_MEMCARD_LOCKED:
            return "card locked: no tries left";
        case SDK_RF_NOCARD:
            return "no card in the field";
        case SDK_RF_MUTE:
            return "card does not answer";
        case SDK_RF_FIELDOFF:
            return "field is off";
        case SDK_RF_COLLISION:
            return "more than one card in the field";
        case SDK_RF_CARDPRESENT:
            return "card still in the field";
        case SDK_RF_NOTIDCARD:
            return "not an identity card";
        case SDK_RF_BADREQUEST:
            return "contactless request refused";
        case SDK_RF_WRONGKIND:
            return "the card does not take this command";
        case SDK_RF_AUTHFAILED:
            return "wrong key or password";
        case SDK_RF_NOTAUTH:
            return "not authenticated";
        case SDK_RF_DENIED:
            return "refused by the card's access conditions";
        case SDK_RF_NOTVALUE:
            return "not a value block";
        case SDK_RF_OVERFLOW:
            return "value out of range";
        case SDK_RF_WRONGLEVEL:
            return "not at the card's security level";
        case SDK_RF_RANGE:
            return "no such block, page or sector";
        case SDK_RF_CARDPARAM:
            return "parameter refused by the card";
        case SDK_DESFIRE_NOCHANGES:
            return "DESFire: no changes";
        case SDK_DESFIRE_OUTOFMEMORY:
            return "DESFire: out of memory";
        case SDK_DESFIRE_ILLEGALCMD:
            return "DESFire: command not allowed here";
        case SDK_DESFIRE_INTEGRITY:
            return "DESFire: integrity error (communication mode)";
        case SDK_DESFIRE_NOSUCHKEY:
            return "DESFire: no such key";
        case SDK_DESFIRE_LENGTH:
            return "DESFire: wrong length";
        case SDK_DESFIRE_PERMISSION:
            return "DESFire: permission denied";
        case SDK_DESFIRE_PARAMETER:
            return "DESFire: bad parameter";
        case SDK_DESFIRE_APPNOTFOUND:
            return "DESFire: no such application";
        case SDK_DESFIRE_AUTHERR:
            return "DESFire: authentication failed";
        case SDK_DESFIRE_BOUNDARY:
            return "DESFire: beyond the file's limits";
        case SDK_DESFIRE_DUPLICATE:
            return "DESFire: already exists";
        case SDK_DESFIRE_FILENOTFOUND:
            return "DESFire: no such file";
        case SDK_MAG_NOSWIPE:
            return "no card swiped";
        case SDK_MAG_NOTOPEN:
            return "magnetic stripe reader not open";
        case SDK_PAD_BADREQUEST:
            return "PIN pad request refused";
        case SDK_PAD_NOKEY:
            return "no such key in the PIN pad";
        case SDK_PAD_BADLENGTH:
            return "data length not a whole number of blocks";
        case SDK_PAD_PINPENDING:
            return "PIN entry not finished";
        case SDK_PAD_PINCANCELLED:
            return "PIN entry cancelled";
        case SDK_PAD_PINTIMEOUT:
            return "PIN entry timed out";
        case SDK_PAD_NOPIN:
            return "no PIN entered";
        case SDK_PAD_NOCARD:
            return "no powered card for the offline PIN";
        default:
            break;
    }
    if (code >= SDK_THAIID_PHOTO_ERR_BASE && code < SDK_THAIID_PHOTO_ERR_BASE + SDK_THAIID_PHOTO_CHUNKS)
        return "Thai ID photograph read failed";
    if (code > 0) return "positive result";
    if (code > -256) return "refused by the SP";
    if (code <= SDK_MAGERR_BASE && code > SDK_ICCERR_BASE) return "magnetic stripe reader error";
    if (code <= SDK_ICCERR_BASE && code > SDK_RFERR_BASE) return "contact card error";
    if (code <= SDK_RFERR_BASE && code > SDK_PRNERR_BASE) return "contactless card error";
    if (code <= SDK_PRNERR_BASE && code > SDK_PADERR_BASE) return "printer error";
    if (code <= SDK_PADERR_BASE && code > SDK_LOADERR_BASE) return "PIN pad error";
    if (code <= SDK_LOADERR_BASE && code > SDK_USBERR) return "firmware load error";
    return "unknown error";
}
