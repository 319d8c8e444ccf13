// The kernel's compact conversions: values, widths at their limits, and bounds of every output.
#include <gtest/gtest.h>

#include "nalvo/emv_util.h"
#include "util/out_case.h"

namespace {
using namespace utiltest;

// Checks the kernel's number, BCD and text conversions in two tables. Conversions that return a
// value are compared directly; those that fill a buffer go through runOutCases, which also checks
// that the bytes after the expected output are untouched. Calls without a result are wrapped in
// lambdas that return 0, so both kinds fit one table.
TEST(KernelConvert, ValuesOfBytesAndBcd) {
    struct Case {
        const char* name;
        // Computed while the table is being built, before the loop starts. The temporary vector
        // from hex() lives until then, so the pointer taken from it is valid during the call.
        u32 got;
        // For BCD, 4294967295 is the answer both for exactly that amount and for anything larger.
        // Binary input does not saturate: five bytes 01 to 05 lose the first and give 0x02030405.
        u32 want;
    } cases[] = {
        {"binary 0102", sdkEmvbintoul(hex("01 02").data(), 2), 258},
        {"binary of no bytes", sdkEmvbintoul(hex("01").data(), 0), 0},
        {"binary keeps the last four bytes", sdkEmvbintoul(hex("01 02 03 04 05").data(), 5), 0x02030405},
        {"binary of null", sdkEmvbintoul(nullptr, 4), 0},
        {"BCD 123456", sdkEmvbcdtoul(hex("12 34 56").data(), 3), 123456},
        {"BCD amount at the 32-bit limit", sdkEmvbcdtoul(hex("00 42 94 96 72 95").data(), 6), 4294967295u},
        {"BCD amount past 32 bits saturates", sdkEmvbcdtoul(hex("00 42 94 96 72 96").data(), 6), 4294967295u},
        {"largest BCD amount saturates", sdkEmvbcdtoul(hex("99 99 99 99 99 99").data(), 6), 4294967295u},
        {"BCD of no bytes", sdkEmvbcdtoul(hex("12").data(), 0), 0},
        {"byte to BCD 0", sdkEmvbytetobcd(0), 0x00},
        {"byte to BCD 9", sdkEmvbytetobcd(9), 0x09},
        {"byte to BCD 10", sdkEmvbytetobcd(10), 0x10},
        {"byte to BCD 59", sdkEmvbytetobcd(59), 0x59},
        {"byte to BCD 99", sdkEmvbytetobcd(99), 0x99},
        {"date byte 59", sdkEmvdatebcdtobin(0x59), 59},
        {"date byte 12", sdkEmvdatebcdtobin(0x12), 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

// sdkEmvultobcd returns the digits of the whole output, twice the byte count, so 1234 in 3 bytes
// gives 6 and not 4; it returns 0 when it writes nothing. A case with an empty expected output
// requires the entire buffer to keep its canary.
TEST(KernelConvert, OutputsStayInTheirBuffers) {
    runOutCases({
        {"1234 in 3 bytes, 6 digits", [](u8* o) { return sdkEmvultobcd(1234, o, 3); }, 6, hex("00 12 34")},
        {"0 in 1 byte", [](u8* o) { return sdkEmvultobcd(0, o, 1); }, 2, hex("00")},
        {"32-bit max in 6 bytes", [](u8* o) { return sdkEmvultobcd(4294967295u, o, 6); }, 12, hex("00 42 94 96 72 95")},
        {"value wider than its bytes writes nothing", [](u8* o) { return sdkEmvultobcd(1234, o, 1); }, 0, {}},
        {"length above 6 writes nothing", [](u8* o) { return sdkEmvultobcd(1, o, 7); }, 0, {}},
        {"odd digits right-aligned",
         [](u8* o) {
             // Three digits need two bytes, and the spare nibble is a zero on the left: 01 23.
             sdkEmvasctobcd(o, u("123"), 3);
             return 0;
         },
         0, hex("01 23")},
        {"even digits",
         [](u8* o) {
             sdkEmvasctobcd(o, u("1234"), 4);
             return 0;
         },
         0, hex("12 34")},
        {"no digits write nothing",
         [](u8* o) {
             sdkEmvasctobcd(o, u("1"), 0);
             return 0;
         },
         0,
         {}},
        {"value as 4 bytes",
         [](u8* o) {
             // The most significant byte comes first.
             sdkEmvultobin(0x01020304, o);
             return 0;
         },
         0, hex("01 02 03 04")},
        {"BCD value as 4 bytes",
         [](u8* o) {
             // The two BCD bytes read as decimal 1234, which is 0x04D2, and the result fills four
             // bytes whatever the input length.
             sdkEmvbcdtobin(hex("12 34").data(), o, 2);
             return 0;
         },
         0, hex("00 00 04 D2")},
        {"odd digit count of a padded PAN",
         [](u8* o) {
             // The count is in digits, not bytes: 3 stops before the F nibble, and a NUL follows
             // the text.
             sdkEmvbcdtoasc(o, hex("12 3F").data(), 3);
             return 0;
         },
         0, text("123")},
        {"every nibble as upper-case hex",
         [](u8* o) {
             sdkEmvbcdtoasc(o, hex("12 3f").data(), 4);
             return 0;
         },
         0, text("123F")},
        {"no digits are empty text",
         [](u8* o) {
             // Zero digits still write the terminating NUL, unlike sdkEmvasctobcd, which leaves
             // the buffer alone.
             sdkEmvbcdtoasc(o, hex("12").data(), 0);
             return 0;
         },
         0, text("")},
        {"random numbers are not provided here", [](u8* o) { return sdkGetRand(o, 8); }, -1, {}},
    });
}

}  // namespace
