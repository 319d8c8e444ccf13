/* Writes what comes from the error rows of both libraries (include/tarvix/error_rows.h,
 * include/nalvo/error_rows.h):
 *   error_rows names device|kernel FILE          the names header (include/<library>/error_names.h)
 *   error_rows check device|kernel FILE          exit 1 (saying so) when FILE is not that header
 *   error_rows java device|kernel PKG CLASS FILE a Java class PKG.CLASS: the names and text(int)
 * It reads the rows through the C preprocessor, so every value is the compiler's own. */
#include <stdio.h>
#include <string.h>

#include "nalvo/error_rows.h"
#include "tarvix/error_rows.h"

static FILE* rows_out;

static void rows_java_string(const char* text) {
    fputc('"', rows_out);
    for (; *text != '\0'; ++text) {
        if (*text == '"' || *text == '\\') fputc('\\', rows_out);
        fputc(*text, rows_out);
    }
    fputc('"', rows_out);
}

#define NAME_LINE(name, value, text) fprintf(rows_out, "#define %s %s\n", #name, #value);
#define OUTCOME_LINE(name, value) fprintf(rows_out, "#define %s %s\n", #name, #value);
#define ALIAS_LINE(name, of) fprintf(rows_out, "#define %s %s\n", #name, #of);

static void rows_write_names(int device) {
    fprintf(rows_out, "/* The names of the %s, made from the rows of error_rows.h by cmake/gen_error_rows.c:\n"
           " * do not edit; edit the rows and run `cmake --build build --target error_names`. A build test\n"
           " * fails while this file and the rows differ. */\n"
           "#pragma once\n"
           "#include \"%s/error_rows.h\"\n\n",
           device ? "device library's result codes" : "EMV kernel's results", device ? "tarvix" : "nalvo");
    if (device) {
        TARVIX_ERROR_ROWS(NAME_LINE)
    } else {
        NALVO_ERROR_ROWS(NAME_LINE)
        NALVO_ERROR_ALIASES(ALIAS_LINE)
        NALVO_STORE_ROWS(NAME_LINE)
        NALVO_STORE_OUTCOMES(OUTCOME_LINE)
    }
}

/* A text as a Javadoc comment: the characters HTML or the comment's end would take as their own are
 * written as entities. */
static void rows_java_doc(const char* text) {
    fputs("    /** ", rows_out);
    for (; *text != '\0'; ++text) {
        if (*text == '<') fputs("&lt;", rows_out);
        else if (*text == '>') fputs("&gt;", rows_out);
        else if (*text == '&') fputs("&amp;", rows_out);
        else if (*text == '*' && text[1] == '/') fputs("&#42;", rows_out);
        else if (*text == '@') fputs("&#64;", rows_out);
        else fputc(*text, rows_out);
    }
    fputs(". */\n", rows_out);
}

#define JAVA_NAME(name, value, text) \
    rows_java_doc(text);                   \
    fprintf(rows_out, "    public static final int %s = %d;\n", #name, (int)(value));
#define JAVA_OUTCOME(name, value)                                                                    \
    rows_java_doc((int)(value) == 0 ? "The store operation succeeded" : "The store list is full, or the index is outside it"); \
    fprintf(rows_out, "    public static final int %s = %d;\n", #name, (int)(value));
#define JAVA_ALIAS(name, of)                   \
    rows_java_doc("The same value as " #of);         \
    fprintf(rows_out, "    public static final int %s = %s;\n", #name, #of);
#define JAVA_CASE(name, value, text) \
    fprintf(rows_out, "            case %s:\n                return ", #name); \
    rows_java_string(text);                                          \
    fprintf(rows_out, ";\n");
#define JAVA_RANGE(first, last, text)                                                          \
    fprintf(rows_out, "        if (code >= %d && code <= %d) return ", (int)(first), (int)(last)); \
    rows_java_string(text);                                                                      \
    fprintf(rows_out, ";\n");

static void rows_write_java(int device, const char* package, const char* name) {
    fprintf(rows_out, "// Made from include/%s/error_rows.h by cmake/gen_error_rows.c at build time: do not edit.\n"
           "package %s;\n\n"
           "/** The %s and their texts, from the same rows as %s/errors.h. */\n"
           "public final class %s {\n"
           "    private %s() {}\n\n",
           device ? "tarvix" : "nalvo", package, device ? "device library's result codes" : "EMV kernel's results",
           device ? "tarvix" : "nalvo", name, name);
    if (device) {
        TARVIX_ERROR_ROWS(JAVA_NAME)
    } else {
        NALVO_ERROR_ROWS(JAVA_NAME)
        NALVO_ERROR_ALIASES(JAVA_ALIAS)
        NALVO_STORE_ROWS(JAVA_NAME)
        NALVO_STORE_OUTCOMES(JAVA_OUTCOME)
    }
    fprintf(rows_out, "\n    /**\n     * A short English text for a result code, as the C text function of %s/errors.h gives it.\n"
           "     *\n     * @param code a result code\n     * @return its text (never null)\n     */\n",
           device ? "tarvix" : "nalvo");
    fprintf(rows_out, ""
           "    public static String text(int code) {\n"
           "        switch (code) {\n");
    if (device) {
        TARVIX_ERROR_ROWS(JAVA_CASE)
    } else {
        NALVO_ERROR_ROWS(JAVA_CASE)
        NALVO_STORE_ROWS(JAVA_CASE)
    }
    fprintf(rows_out, "            default:\n                break;\n        }\n");
    if (device) {
        TARVIX_ERROR_RANGES(JAVA_RANGE)
    }
    fprintf(rows_out, "        return ");
    rows_java_string(device ? TARVIX_ERROR_UNKNOWN_TEXT : NALVO_ERROR_UNKNOWN_TEXT);
    fprintf(rows_out, ";\n    }\n}\n");
}

/* 0 when path holds exactly the names header of the library. */
static int rows_check(int device, const char* path) {
    FILE* want = fopen(path, "rb");
    int same = 1, a, b;
    rows_out = tmpfile();
    if (want == NULL || rows_out == NULL) {
        fprintf(stderr, "error_rows: cannot read %s\n", path);
        return 1;
    }
    rows_write_names(device);
    rewind(rows_out);
    do {
        a = fgetc(want);
        b = fgetc(rows_out);
        same = a == b;
    } while (same && a != EOF);
    fclose(want);
    fclose(rows_out);
    if (!same) {
        fprintf(stderr, "%s differs from its rows: run `cmake --build build --target error_names`\n", path);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    const int device = argc > 2 && strcmp(argv[2], "device") == 0;
    const int known = device || (argc > 2 && strcmp(argv[2], "kernel") == 0);
    const char* mode = argc > 1 ? argv[1] : "";
    if (known && argc == 4 && strcmp(mode, "check") == 0) return rows_check(device, argv[3]);
    if (known && ((argc == 4 && strcmp(mode, "names") == 0) || (argc == 6 && strcmp(mode, "java") == 0))) {
        rows_out = fopen(argv[argc - 1], "wb");
        if (rows_out == NULL) {
            fprintf(stderr, "error_rows: cannot write %s\n", argv[argc - 1]);
            return 1;
        }
        if (argc == 4) {
            rows_write_names(device);
        } else {
            rows_write_java(device, argv[3], argv[4]);
        }
        return fclose(rows_out) == 0 ? 0 : 1;
    }
    fprintf(stderr, "usage: error_rows names|check device|kernel FILE | java device|kernel PACKAGE CLASS FILE\n");
    return 2;
}
