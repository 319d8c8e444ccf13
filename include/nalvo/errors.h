/* Result codes of the EMV kernel: 0 is success, a failure a negative kernel result. The store
 * operations answer unsigned codes (EMV_STORE_*), the contactless mag-stripe flow a few positive ones. */
#pragma once

#define EMV_OK 0
#define EMV_EXCHANGE_ERR (-1)     /* card exchange failed */
#define EMV_CALLBACK_ERR (-2)     /* a callback slot is empty or a host method is missing */
#define EMV_CARD_BLOCKED (-3)     /* card blocked or SELECT not supported (6A 81) */
#define EMV_ARG_ERR (-3)          /* a null or oversized argument (conversions, loaders, exports) */
#define EMV_SW_REFUSED (-4)       /* status word refused */
#define EMV_APP_BLOCKED (-5)      /* no application to select, at least one is blocked */
#define EMV_NO_CANDIDATE (-6)     /* no application to select */
#define EMV_PIN_ERR (-7)          /* PIN processing failed; also the host giving up a re-presentation */
#define EMV_HOST_GAVE_UP (-8)     /* the host gave up the re-presentation */
#define EMV_DATA_ERR (-9)         /* card data (or a tag, a length, a host list) missing, malformed or out of range */
#define EMV_SERVICE_DENIED (-10)  /* the card's CID reports that the service is not allowed */
#define EMV_CAPK_EXPIRED (-12)    /* the CA public key expired before the transaction date */
#define EMV_DATE_ERR (-13)        /* invalid date */
#define EMV_NO_PARAM (-14)        /* no CA public key or no application configured */
#define EMV_CAPK_CHECKSUM (-15)   /* CA public key checksum mismatch */
#define EMV_NOT_FOUND (-16)       /* no such key, revocation or exception-file entry */
#define EMV_AUTH_DECLINED (-17)   /* declined after failed card authentication */
#define EMV_PAN_TRACK2 (-18)      /* PAN and Track 2 disagree */
#define EMV_LOG_EMPTY (-19)       /* the transaction log is empty */
#define EMV_TEAR_OTHER_CARD (-21) /* anti-tear: not the card of the interrupted transaction */
#define EMV_EXCEPTION_FILE (-23)  /* EC transaction with the card on the exception file */
#define EMV_OTHER_INTERFACE (-24) /* contactless not allowed: try another interface */
#define EMV_KERNEL_UNSUPPORTED (-24) /* no contactless kernel for the card (same code as above) */
#define EMV_APP_EXPIRED (-25)        /* application expired */
#define EMV_FLOW_ERR (-26)           /* card answer or host situation inconsistent with the flow */
#define EMV_NO_BALANCE (-27)         /* no electronic-cash balance available */
#define EMV_TEAR_NOT_DONE (-28)      /* anti-tear: the interrupted transaction did not complete */
#define EMV_TEAR_DONE (-29)          /* anti-tear: the interrupted transaction completed */
#define EMV_EC_ONLINE (-30)          /* online authorisation requested for the EC application */
#define EMV_PIN_BYPASS (-32)         /* PIN entry bypassed (PIN callback) */
#define EMV_LAST_RECORD (-33)        /* reading the last AFL record failed */
#define EMV_NO_PINPAD (-34)          /* PIN pad not present or not working (PIN callback) */
#define EMV_PPSE_NOT_FOUND (-35)     /* PPSE answered 6A 82 */
#define EMV_EC_FORCED (-36)          /* as EMV_EC_ONLINE while the merchant forced online */
#define EMV_TEST_GPO_6986 (-37)      /* test mode: GET PROCESSING OPTIONS answered 69 86 */
#define EMV_ONLINE_RESP_ERR (-38)    /* issuer response malformed or without authorisation response code */
#define EMV_ONLINE_DONE (-40)        /* host online step: exchange done (as 0) */
#define EMV_GAC_ERR (-73)            /* GENERATE AC answer unusable */
#define EMV_PAYPASS_LIMIT (-74)      /* amount above the PayPass contactless limit */
#define EMV_MS_CCC_SW_ERR (-75)      /* mag-stripe: CCC answered with a status other than 90 00 (252) */
#define EMV_MS_NOT_77_ERR (-76)      /* mag-stripe: CCC answer not in template 77 (183) */
#define EMV_MS_NO_CVC3_ERR (-77)     /* mag-stripe: ATC or CVC3 missing from the CCC answer (186) */
#define EMV_NOT_SUPPORTED (-1008)    /* the step is not built into this kernel (the device library's value) */

/* Positive results of the PayPass mag-stripe flow. */
#define EMV_MS_NOT_77 183  /* CCC answer not in template 77 */
#define EMV_MS_NO_CVC3 186 /* ATC or CVC3 missing from the CCC answer */
#define EMV_MS_CCC_SW 252  /* CCC answered with a status other than 90 00 */

/* Store results (unsigned; EMV_STORE_FAIL is -1 as all ones). */
#define EMV_STORE_OK 0u
#define EMV_STORE_FAIL 0xFFFFFFFFu /* list full, or index out of range */
#define EMV_STORE_CRC_ERR 15109u   /* a stored record no longer matches its CRC */
#define EMV_STORE_NO_APP 7214u
#define EMV_STORE_NO_CAPK 7213u

/* A short English text for a kernel result (never null). Flows add their rows here. */
static inline const char* nalvo_error_text(int code) {
    switch (code) {
        case EMV_OK:
            return "success";
        case EMV_EXCHANGE_ERR:
            return "card exchange failed";
        case EMV_CALLBACK_ERR:
            return "callback or host method missing";
        case EMV_CARD_BLOCKED:
            return "card blocked, SELECT not supported, or bad argument";
        case EMV_SW_REFUSED:
            return "status word refused";
        case EMV_APP_BLOCKED:
            return "no application to select (one is blocked)";
        case EMV_NO_CANDIDATE:
            return "no application to select";
        case EMV_PIN_ERR:
            return "PIN processing failed";
        case EMV_HOST_GAVE_UP:
            return "the host gave up";
        case EMV_DATA_ERR:
            return "data missing, malformed or out of range";
        case EMV_SERVICE_DENIED:
            return "service not allowed by the card";
        case EMV_CAPK_EXPIRED:
            return "CA public key expired";
        case EMV_DATE_ERR:
            return "invalid date";
        case EMV_NO_PARAM:
            return "no CA public key or application configured";
        case EMV_CAPK_CHECKSUM:
            return "CA public key checksum mismatch";
        case EMV_NOT_FOUND:
            return "not found";
        case EMV_AUTH_DECLINED:
            return "declined: card authentication failed";
        case EMV_PAN_TRACK2:
            return "PAN and Track 2 disagree";
        case EMV_LOG_EMPTY:
            return "transaction log empty";
        case EMV_TEAR_OTHER_CARD:
            return "not the same card";
        case EMV_EXCEPTION_FILE:
            return "card on the exception file";
        case EMV_OTHER_INTERFACE:
            return "try another interface";
        case EMV_APP_EXPIRED:
            return "application expired";
        case EMV_FLOW_ERR:
            return "answer inconsistent with the flow";
        case EMV_NO_BALANCE:
            return "no electronic-cash balance";
        case EMV_TEAR_NOT_DONE:
            return "interrupted transaction not completed";
        case EMV_TEAR_DONE:
            return "interrupted transaction completed";
        case EMV_EC_ONLINE:
            return "online requested for the EC application";
        case EMV_PIN_BYPASS:
            return "PIN entry bypassed";
        case EMV_LAST_RECORD:
            return "last record unreadable";
        case EMV_NO_PINPAD:
            return "PIN pad not working";
        case EMV_PPSE_NOT_FOUND:
            return "PPSE not found";
        case EMV_EC_FORCED:
            return "online forced for the EC application";
        case EMV_TEST_GPO_6986:
            return "GET PROCESSING OPTIONS answered 69 86";
        case EMV_ONLINE_RESP_ERR:
            return "issuer response malformed";
        case EMV_ONLINE_DONE:
            return "online exchange done";
        case EMV_GAC_ERR:
            return "GENERATE AC answer unusable";
        case EMV_PAYPASS_LIMIT:
            return "amount above the contactless limit";
        case EMV_MS_CCC_SW_ERR:
            return "CCC status word refused";
        case EMV_MS_NOT_77_ERR:
            return "CCC answer not in template 77";
        case EMV_MS_NO_CVC3_ERR:
            return "CCC answer without ATC or CVC3";
        case EMV_NOT_SUPPORTED:
            return "not supported by this kernel build";
        case EMV_MS_NOT_77:
            return "CCC answer not in template 77";
        case EMV_MS_NO_CVC3:
            return "CCC answer without ATC or CVC3";
        case EMV_MS_CCC_SW:
            return "CCC status word refused";
        case (int)EMV_STORE_CRC_ERR:
            return "stored record damaged (CRC)";
        case (int)EMV_STORE_NO_APP:
            return "no such application";
        case (int)EMV_STORE_NO_CAPK:
            return "no such CA public key";
        default:
            break;
    }
    return "unknown kernel result";
}
