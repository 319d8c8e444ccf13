/* The names of the EMV kernel's results, made from the rows of error_rows.h by cmake/gen_error_rows.c:
 * do not edit; edit the rows and run `cmake --build build --target error_names`. A build test
 * fails while this file and the rows differ. */
#pragma once
#include "nalvo/error_rows.h"

#define EMV_OK 0
#define EMV_EXCHANGE_ERR (-1)
#define EMV_CALLBACK_ERR (-2)
#define EMV_CARD_BLOCKED (-3)
#define EMV_SW_REFUSED (-4)
#define EMV_APP_BLOCKED (-5)
#define EMV_NO_CANDIDATE (-6)
#define EMV_PIN_ERR (-7)
#define EMV_HOST_GAVE_UP (-8)
#define EMV_DATA_ERR (-9)
#define EMV_SERVICE_DENIED (-10)
#define EMV_CAPK_EXPIRED (-12)
#define EMV_DATE_ERR (-13)
#define EMV_NO_PARAM (-14)
#define EMV_CAPK_CHECKSUM (-15)
#define EMV_NOT_FOUND (-16)
#define EMV_AUTH_DECLINED (-17)
#define EMV_PAN_TRACK2 (-18)
#define EMV_LOG_EMPTY (-19)
#define EMV_TEAR_OTHER_CARD (-21)
#define EMV_EXCEPTION_FILE (-23)
#define EMV_OTHER_INTERFACE (-24)
#define EMV_APP_EXPIRED (-25)
#define EMV_FLOW_ERR (-26)
#define EMV_NO_BALANCE (-27)
#define EMV_TEAR_NOT_DONE (-28)
#define EMV_TEAR_DONE (-29)
#define EMV_EC_ONLINE (-30)
#define EMV_PIN_BYPASS (-32)
#define EMV_LAST_RECORD (-33)
#define EMV_NO_PINPAD (-34)
#define EMV_PPSE_NOT_FOUND (-35)
#define EMV_EC_FORCED (-36)
#define EMV_TEST_GPO_6986 (-37)
#define EMV_ONLINE_RESP_ERR (-38)
#define EMV_ONLINE_DONE (-40)
#define EMV_GAC_ERR (-73)
#define EMV_PAYPASS_LIMIT (-74)
#define EMV_MS_CCC_SW_ERR (-75)
#define EMV_MS_NOT_77_ERR (-76)
#define EMV_MS_NO_CVC3_ERR (-77)
#define EMV_NOT_SUPPORTED (-1008)
#define EMV_MS_NOT_77 183
#define EMV_MS_NO_CVC3 186
#define EMV_MS_CCC_SW 252
#define EMV_ARG_ERR EMV_CARD_BLOCKED
#define EMV_KERNEL_UNSUPPORTED EMV_OTHER_INTERFACE
#define EMV_STORE_CRC_ERR 15109u
#define EMV_STORE_NO_APP 7214u
#define EMV_STORE_NO_CAPK 7213u
#define EMV_STORE_OK 0u
#define EMV_STORE_FAIL 0xFFFFFFFFu
