/* Result codes of the device library: 0 is success, every failure a negative code.
 * A family's non-zero status byte s becomes -s or the family base minus s.
 * A few operations return a positive code (Thai ID, the printer pass-through); they are named below.
 * Every code is a row of error_rows.h, which gives its name, its value and its text. */
#pragma once
#include "tarvix/error_names.h"

/* The text of a code's own row, or a null pointer for a code without one. */
static inline const char* tarvix_error_row_text(int code) {
    switch (code) {
#define TARVIX_ERROR_CASE_(name, value, text) \
    case name:                                \
        return text;
        TARVIX_ERROR_ROWS(TARVIX_ERROR_CASE_)
#undef TARVIX_ERROR_CASE_
        default:
            return (const char*)0;
    }
}

/* A short English text for a result code (never null). A family code without a row of its own gives
 * the family's text; the status is then SDK_xxxERR_BASE - code. */
static inline const char* tarvix_error_text(int code) {
    const char* row = tarvix_error_row_text(code);
    if (row != (const char*)0) return row;
#define TARVIX_ERROR_RANGE_(first, last, text) \
    if (code >= (first) && code <= (last)) return text;
    TARVIX_ERROR_RANGES(TARVIX_ERROR_RANGE_)
#undef TARVIX_ERROR_RANGE_
    return TARVIX_ERROR_UNKNOWN_TEXT;
}
