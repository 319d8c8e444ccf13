/* Result codes of the EMV kernel: 0 is success, a failure a negative kernel result. The store
 * operations answer unsigned codes (EMV_STORE_*), the contactless mag-stripe flow a few positive ones.
 * Every result is a row of error_rows.h, which gives its name, its value and its text. */
#pragma once
#include "nalvo/error_names.h"

/* The text of a result's own row (a store result taken as an int), or a null pointer for one without. */
static inline const char* nalvo_error_row_text(int code) {
    switch (code) {
#define NALVO_ERROR_CASE_(name, value, text) \
    case (int)name:                          \
        return text;
        NALVO_ERROR_ROWS(NALVO_ERROR_CASE_)
        NALVO_STORE_ROWS(NALVO_ERROR_CASE_)
#undef NALVO_ERROR_CASE_
        default:
            return (const char*)0;
    }
}

/* A short English text for a kernel result (never null). */
static inline const char* nalvo_error_text(int code) {
    const char* row = nalvo_error_row_text(code);
    return row != (const char*)0 ? row : NALVO_ERROR_UNKNOWN_TEXT;
}
