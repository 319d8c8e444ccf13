/* The rows of the EMV kernel's results. ROW(name, value, short English text): one row per result;
 * ALIAS(name, of): a second name for a row's value; the store's unsigned results in their own rows.
 * errors.h names every row (error_names.h, generated from these rows: `cmake --build build --target
 * error_names` after editing them) and nalvo_error_text answers its text, NALVO_ERROR_UNKNOWN_TEXT for a
 * result without a row. A generator for another language's helper reads the same rows
 * (cmake/gen_error_rows.c). A flow adds its results as rows here. */
#pragma once

/* clang-format off */
#define NALVO_ERROR_ROWS(ROW) \
    ROW(EMV_OK,                    0,       "success") \
    ROW(EMV_EXCHANGE_ERR,          (-1),    "card exchange failed") \
    ROW(EMV_CALLBACK_ERR,          (-2),    "callback or host method missing") /* a callback slot is empty or a host method is missing */ \
    ROW(EMV_CARD_BLOCKED,          (-3),    "card blocked, SELECT not supported, or bad argument") /* card blocked or SELECT not supported (6A 81) */ \
    ROW(EMV_SW_REFUSED,            (-4),    "status word refused") \
    ROW(EMV_APP_BLOCKED,           (-5),    "no application to select (one is blocked)") /* no application to select, at least one is blocked */ \
    ROW(EMV_NO_CANDIDATE,          (-6),    "no application to select") \
    ROW(EMV_PIN_ERR,               (-7),    "PIN processing failed") /* PIN processing failed; also the host giving up a re-presentation */ \
    ROW(EMV_HOST_GAVE_UP,          (-8),    "the host gave up") /* the host gave up the re-presentation */ \
    ROW(EMV_DATA_ERR,              (-9),    "data missing, malformed or out of range") /* card data (or a tag, a length, a host list) missing, malformed or out of range */ \
    ROW(EMV_SERVICE_DENIED,        (-10),   "service not allowed by the card") /* the card's CID reports that the service is not allowed */ \
    ROW(EMV_CAPK_EXPIRED,          (-12),   "CA public key expired") /* the CA public key expired before the transaction date */ \
    ROW(EMV_DATE_ERR,              (-13),   "invalid date") \
    ROW(EMV_NO_PARAM,              (-14),   "no CA public key or application configured") /* no CA public key or no application configured */ \
    ROW(EMV_CAPK_CHECKSUM,         (-15),   "CA public key checksum mismatch") \
    ROW(EMV_NOT_FOUND,             (-16),   "not found") /* no such key, revocation or exception-file entry */ \
    ROW(EMV_AUTH_DECLINED,         (-17),   "declined: card authentication failed") /* declined after failed card authentication */ \
    ROW(EMV_PAN_TRACK2,            (-18),   "PAN and Track 2 disagree") \
    ROW(EMV_LOG_EMPTY,             (-19),   "transaction log empty") /* the transaction log is empty */ \
    ROW(EMV_TEAR_OTHER_CARD,       (-21),   "not the same card") /* anti-tear: not the card of the interrupted transaction */ \
    ROW(EMV_EXCEPTION_FILE,        (-23),   "card on the exception file") /* EC transaction with the card on the exception file */ \
    ROW(EMV_OTHER_INTERFACE,       (-24),   "try another interface") /* contactless not allowed: try another interface */ \
    ROW(EMV_APP_EXPIRED,           (-25),   "application expired") \
    ROW(EMV_FLOW_ERR,              (-26),   "answer inconsistent with the flow") /* card answer or host situation inconsistent with the flow */ \
    ROW(EMV_NO_BALANCE,            (-27),   "no electronic-cash balance") /* no electronic-cash balance available */ \
    ROW(EMV_TEAR_NOT_DONE,         (-28),   "interrupted transaction not completed") /* anti-tear: the interrupted transaction did not complete */ \
    ROW(EMV_TEAR_DONE,             (-29),   "interrupted transaction completed") /* anti-tear: the interrupted transaction completed */ \
    ROW(EMV_EC_ONLINE,             (-30),   "online requested for the EC application") /* online authorisation requested for the EC application */ \
    ROW(EMV_PIN_BYPASS,            (-32),   "PIN entry bypassed") /* PIN entry bypassed (PIN callback) */ \
    ROW(EMV_LAST_RECORD,           (-33),   "last record unreadable") /* reading the last AFL record failed */ \
    ROW(EMV_NO_PINPAD,             (-34),   "PIN pad not working") /* PIN pad not present or not working (PIN callback) */ \
    ROW(EMV_PPSE_NOT_FOUND,        (-35),   "PPSE not found") /* PPSE answered 6A 82 */ \
    ROW(EMV_EC_FORCED,             (-36),   "online forced for the EC application") /* as EMV_EC_ONLINE while the merchant forced online */ \
    ROW(EMV_TEST_GPO_6986,         (-37),   "GET PROCESSING OPTIONS answered 69 86") /* test mode: GET PROCESSING OPTIONS answered 69 86 */ \
    ROW(EMV_ONLINE_RESP_ERR,       (-38),   "issuer response malformed") /* issuer response malformed or without authorisation response code */ \
    ROW(EMV_ONLINE_DONE,           (-40),   "online exchange done") /* host online step: exchange done (as 0) */ \
    ROW(EMV_GAC_ERR,               (-73),   "GENERATE AC answer unusable") \
    ROW(EMV_PAYPASS_LIMIT,         (-74),   "amount above the contactless limit") /* amount above the PayPass contactless limit */ \
    ROW(EMV_MS_CCC_SW_ERR,         (-75),   "CCC status word refused") /* mag-stripe: CCC answered with a status other than 90 00 (252) */ \
    ROW(EMV_MS_NOT_77_ERR,         (-76),   "CCC answer not in template 77") /* mag-stripe: CCC answer not in template 77 (183) */ \
    ROW(EMV_MS_NO_CVC3_ERR,        (-77),   "CCC answer without ATC or CVC3") /* mag-stripe: ATC or CVC3 missing from the CCC answer (186) */ \
    ROW(EMV_NOT_SUPPORTED,         (-1008), "not supported by this kernel build") /* the step is not built into this kernel (the device library's value) */ \
    /* Positive results of the PayPass mag-stripe flow. */ \
    ROW(EMV_MS_NOT_77,             183,     "CCC answer not in template 77") \
    ROW(EMV_MS_NO_CVC3,            186,     "CCC answer without ATC or CVC3") /* ATC or CVC3 missing from the CCC answer */ \
    ROW(EMV_MS_CCC_SW,             252,     "CCC status word refused") /* CCC answered with a status other than 90 00 */
/* clang-format on */

/* A second name for a row's value. */
/* clang-format off */
#define NALVO_ERROR_ALIASES(ALIAS) \
    ALIAS(EMV_ARG_ERR,             EMV_CARD_BLOCKED) /* a null or oversized argument (conversions, loaders, exports) */ \
    ALIAS(EMV_KERNEL_UNSUPPORTED,  EMV_OTHER_INTERFACE) /* no contactless kernel for the card */
/* clang-format on */

/* Store results (unsigned, as the store operations answer them; EMV_STORE_FAIL is -1 as all ones). The
 * texts of those a caller may show, ROW(name, value, text); then the two without one, NAME(name, value). */
/* clang-format off */
#define NALVO_STORE_ROWS(ROW) \
    ROW(EMV_STORE_CRC_ERR, 15109u, "stored record damaged (CRC)") /* a stored record no longer matches its CRC */ \
    ROW(EMV_STORE_NO_APP,  7214u,  "no such application") \
    ROW(EMV_STORE_NO_CAPK, 7213u,  "no such CA public key")
/* clang-format on */

/* clang-format off */
#define NALVO_STORE_OUTCOMES(NAME) \
    NAME(EMV_STORE_OK,   0u) \
    NAME(EMV_STORE_FAIL, 0xFFFFFFFFu) /* list full, or index out of range */
/* clang-format on */

#define NALVO_ERROR_UNKNOWN_TEXT "unknown kernel result"
