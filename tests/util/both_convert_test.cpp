// Conversions, formatting and validators, run against the copy of the library this test is linked with.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tarvix/util.h"
#include "util/out_case.h"

namespace {
using namespace utiltest;

// Expected where a call turns its arguments down: null pointers, lengths outside the accepted
// range, non-decimal nibbles, or text holding characters the function does not take.
constexpr s32 kArg = COPY_ARG_ERR;
// Expected where the arguments are acceptable but no valid result exists: a BCD sum that
// overflows, a difference below zero, a track with no usable separator, or a card number whose
// check digit is wrong.
constexpr s32 kErr = -1001;

using BcdOp = s32 (*)(const u8*, u8*, s32);
// b = a (op) b, with b placed in the driver's buffer so the canary watches its bounds.
std::function<s32(u8*)> bcdOp(BcdOp op, std::string a, std::string b, s32 n) {
    // The returned function runs only after bcdOp has returned, when the table is walked, so a, b
    // and n must be captured by value. Capturing by reference would leave them dangling.
    return [=](u8* out) {
        auto va = hex(a), vb = hex(b);
        // Copies all of b, not n bytes, because some rows pass a length that must be refused (0 or
        // 6) and still expect b to be found intact afterwards.
        std::memcpy(out, vb.data(), vb.size());
        // out is the second operand and the destination at once, so an operation that fails
        // halfway would show up as a damaged b. For example 9999 + 0001 must return kErr and still
        // leave 00 01 in the buffer.
        return op(va.data(), out, n);
    };
}

// Builds inputs that sit exactly on a length limit. n must not be negative: the cast would turn it
// into a huge size and the string constructor would throw.
std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Packing puts two characters in a byte and returns the byte count, rounding odd lengths up: "123"
// gives 2 bytes, 12 30 when left-aligned and 01 23 when right-aligned. The amount form has a fixed
// width of 6 bytes, so 14 characters "99912345678901" lose their first two and pack as 91 23 45 67
// 89 01.
TEST(Convert, TextAndBcdPacking) {
    // Each row holds a name, a call writing through o, the expected return value and the expected
    // output. The return value differs by function: packing and cutting return a length, while
    // sdkBcdToAsc and sdkRemoveSpace return 0 on success. A null amount is the exception among the
    // null inputs, giving 0 and not kArg.
    runOutCases({
        {"odd text packs left-aligned", [](u8* o) { return sdkAscToBcd(u("123"), 3, o); }, 2, hex("12 30")},
        {"odd text packs right-aligned", [](u8* o) { return sdkAscToBcdR(u("123"), 3, o); }, 2, hex("01 23")},
        {"even text right-aligned", [](u8* o) { return sdkAscToBcdR(u("1234"), 4, o); }, 2, hex("12 34")},
        {"hex digits in either case", [](u8* o) { return sdkAscToBcd(u("abCD09"), 6, o); }, 3, hex("AB CD 09")},
        {"track separator packs as D", [](u8* o) { return sdkAscToBcd(u("4761=25"), 7, o); }, 4, hex("47 61 D2 50")},
        {"only length characters are read", [](u8* o) { return sdkAscToBcd(u("98765"), 2, o); }, 1, hex("98")},
        {"zero length refused", [](u8* o) { return sdkAscToBcd(u("1"), 0, o); }, kArg, {}},
        {"negative length refused", [](u8* o) { return sdkAscToBcdR(u("1"), -1, o); }, kArg, {}},
        {"null text refused", [](u8* o) { return sdkAscToBcd(nullptr, 2, o); }, kArg, {}},
        {"null out refused", [](u8*) { return sdkAscToBcdR(u("12"), 2, nullptr); }, kArg, {}},
        {"amount right-aligned over zeros", [](u8* o) { return sdkAscToBcdAmountR(u("1234"), o); }, 6,
         hex("00 00 00 00 12 34")},
        {"amount keeps its last 12 characters", [](u8* o) { return sdkAscToBcdAmountR(u("99912345678901"), o); }, 6,
         hex("91 23 45 67 89 01")},
        {"empty amount is zero", [](u8* o) { return sdkAscToBcdAmountR(u(""), o); }, 6, hex("00 00 00 00 00 00")},
        {"null amount gives 0", [](u8* o) { return sdkAscToBcdAmountR(nullptr, o); }, 0, {}},
        {"BCD to upper-case hex text", [](u8* o) { return sdkBcdToAsc(hex("0A bc 19").data(), 3, o); }, 0,
         text("0ABC19")},
        {"BCD of no bytes is empty text", [](u8* o) { return sdkBcdToAsc(hex("12").data(), 0, o); }, 0, text("")},
        {"BCD negative length refused", [](u8* o) { return sdkBcdToAsc(hex("12").data(), -1, o); }, kArg, {}},
        {"spaces removed", [](u8* o) { return sdkRemoveSpace(u(" 1 2  3 "), o); }, 0, text("123")},
        {"remove space null refused", [](u8* o) { return sdkRemoveSpace(nullptr, o); }, kArg, {}},
        {"cut keeps a two-byte character whole",
         [](u8* o) {
             // The literal is split before "c" because a \x escape takes in every hex digit that
             // follows, and c is one. The limit of 4 ends just after the pair B0 A1, so both bytes
             // are kept.
             return sdkCutStr(u("ab\xB0\xA1"
                                "c"),
                              4, o);
         },
         4, text("ab\xB0\xA1")},
        {"cut does not split a two-byte character",
         [](u8* o) {
             // Here the limit of 3 would fall between B0 and A1. The lead byte must then be
             // dropped as well, so the result is 2 bytes, not 3.
             return sdkCutStr(u("ab\xB0\xA1"
                                "c"),
                              3, o);
         },
         2, text("ab")},
        {"cut stops at the text's end", [](u8* o) { return sdkCutStr(u("abc"), 10, o); }, 3, text("abc")},
        {"cut of zero is empty", [](u8* o) { return sdkCutStr(u("abc"), 0, o); }, 0, text("")},
        {"cut negative refused", [](u8* o) { return sdkCutStr(u("abc"), -1, o); }, kArg, {}},
    });
}

// For BCD and hex output the value has to fit the given number of bytes, otherwise the call is
// refused: 1234 needs 2 BCD bytes, so a length of 1 fails. Text output behaves differently. It
// pads with zeros on the left (7 in 3 characters is "007") and, when too short, keeps the leading
// digits, so 12345 in 3 characters becomes "123" with a return of 0.
TEST(Convert, NumbersToBcdHexAndText) {
    // The largest accepted length follows the type's widest value. U32 max has ten digits, hence 5
    // BCD bytes or 10 characters, and 65535 has five digits, hence 3 BCD bytes with a leading zero
    // nibble. Rows one step past such a limit, and rows of length 0, guard the range check itself.
    runOutCases({
        {"U32 1234 in 3 bytes", [](u8* o) { return sdkU32ToBcd(1234, 3, o); }, 0, hex("00 12 34")},
        {"U32 max in 5 bytes", [](u8* o) { return sdkU32ToBcd(4294967295u, 5, o); }, 0, hex("42 94 96 72 95")},
        {"U32 too long for its bytes refused", [](u8* o) { return sdkU32ToBcd(1234, 1, o); }, kArg, {}},
        {"U32 BCD length 6 refused", [](u8* o) { return sdkU32ToBcd(1, 6, o); }, kArg, {}},
        {"U32 BCD length 0 refused", [](u8* o) { return sdkU32ToBcd(1, 0, o); }, kArg, {}},
        {"U16 max in 3 bytes", [](u8* o) { return sdkU16ToBcd(65535, 3, o); }, 0, hex("06 55 35")},
        {"U16 BCD length 4 refused", [](u8* o) { return sdkU16ToBcd(1, 4, o); }, kArg, {}},
        {"U8 99 in one byte", [](u8* o) { return sdkU8ToBcd(99, 1, o); }, 0, hex("99")},
        {"U8 255 needs two bytes", [](u8* o) { return sdkU8ToBcd(255, 1, o); }, kArg, {}},
        {"U8 255 in two bytes", [](u8* o) { return sdkU8ToBcd(255, 2, o); }, 0, hex("02 55")},
        {"null BCD out refused", [](u8*) { return sdkU8ToBcd(1, 1, nullptr); }, kArg, {}},
        {"U16 to hex", [](u8* o) { return sdkU16ToHex(0x1234, 2, o); }, 0, hex("12 34")},
        {"U16 to one hex byte", [](u8* o) { return sdkU16ToHex(0x12, 1, o); }, 0, hex("12")},
        {"U16 hex too long refused", [](u8* o) { return sdkU16ToHex(0x1234, 1, o); }, kArg, {}},
        {"U16 hex length 3 refused", [](u8* o) { return sdkU16ToHex(1, 3, o); }, kArg, {}},
        {"U32 to hex right-aligned", [](u8* o) { return sdkU32ToHex(0x010203, 4, o); }, 0, hex("00 01 02 03")},
        {"U32 to two hex bytes", [](u8* o) { return sdkU32ToHex(0x0102, 2, o); }, 0, hex("01 02")},
        {"U32 hex too long refused", [](u8* o) { return sdkU32ToHex(0x10000, 2, o); }, kArg, {}},
        {"U32 hex length 5 refused", [](u8* o) { return sdkU32ToHex(1, 5, o); }, kArg, {}},
        {"U16 7 as 3 characters", [](u8* o) { return sdkU16ToAsc(7, 3, o); }, 0, text("007")},
        {"U16 longer text cut to its first characters", [](u8* o) { return sdkU16ToAsc(12345, 3, o); }, 0, text("123")},
        {"U8 255", [](u8* o) { return sdkU8ToAsc(255, 3, o); }, 0, text("255")},
        {"U8 text length 4 refused", [](u8* o) { return sdkU8ToAsc(1, 4, o); }, kArg, {}},
        {"U32 max as 10 characters", [](u8* o) { return sdkU32ToAsc(4294967295u, 10, o); }, 0, text("4294967295")},
        {"U32 zero as 1 character", [](u8* o) { return sdkU32ToAsc(0, 1, o); }, 0, text("0")},
        {"U32 text length 11 refused", [](u8* o) { return sdkU32ToAsc(1, 11, o); }, kArg, {}},
        {"U16 text length 0 refused", [](u8* o) { return sdkU16ToAsc(1, 0, o); }, kArg, {}},
    });
}

// Integer outputs start as a sentinel that an error must leave in place.
constexpr u32 kSentinel = 0xA5A5A5A5;
// The sentinel as seen through each output width. into() narrows the 32-bit value to its type, so
// an untouched u8 reads back as 0xA5 and an untouched u16 as 0xA5A5. Changing kSentinel means
// changing the two narrow values with it.
constexpr u32 kKeep8 = 0xA5, kKeep16 = 0xA5A5, kKeep32 = kSentinel;

// One table covers u8, u16 and u32 conversions because the call goes through a u32 slot whatever
// the real output type is. On rows that expect an error, value is the kKeep constant of the
// matching width.
struct IntCase {
    const char* name;
    std::function<s32(u32*)> call;
    s32 rc;
    u32 value;
};

// Adapts a conversion writing a T to the u32 slot of IntCase. T has to be named at the call, as it
// cannot be deduced, while F is taken from the lambda.
template <typename T, typename F>
std::function<s32(u32*)> into(F f) {
    // f is copied into the closure, since the lambda passed in is a temporary that is gone by the
    // time the case runs.
    return [f](u32* v) {
        // Seeds the narrow variable from the slot, so the conversion starts from the sentinel's
        // low bits and not from zero.
        T x = static_cast<T>(*v);
        // The conversion gets the address of a real T. Passing the u32 slot through a cast pointer
        // would make the result depend on byte order.
        s32 rc = f(&x);
        *v = x;
        // x has been stored back whatever rc is, which lets the caller see whether a refused
        // conversion changed its output.
        return rc;
    };
}

// Range limits are probed with neighbouring values: 0255 fits a u8 and 0256 does not, 065535 fits
// a u16 and 065536 does not. The row for hex 01 02 expects exactly 258 (1 * 256 + 2) in a u32 that
// started as the sentinel, so leftover upper bytes would fail it. The null-output row skips into()
// because it must pass nullptr itself, and its slot therefore keeps the full sentinel.
TEST(Convert, BcdAndHexToIntegers) {
    const IntCase cases[] = {
        {"BCD 99 to U8", into<u8>([](u8* x) { return sdkBcdToU8(x, hex("99").data(), 1); }), 0, 99},
        {"BCD 0255 to U8", into<u8>([](u8* x) { return sdkBcdToU8(x, hex("02 55").data(), 2); }), 0, 255},
        {"BCD 0256 does not fit U8", into<u8>([](u8* x) { return sdkBcdToU8(x, hex("02 56").data(), 2); }), kArg,
         kKeep8},
        {"non-decimal nibble refused", into<u8>([](u8* x) { return sdkBcdToU8(x, hex("1A").data(), 1); }), kArg,
         kKeep8},
        {"U8 BCD length 3 refused", into<u8>([](u8* x) { return sdkBcdToU8(x, hex("00 00 01").data(), 3); }), kArg,
         kKeep8},
        {"BCD max U16", into<u16>([](u16* x) { return sdkBcdToU16(x, hex("06 55 35").data(), 3); }), 0, 65535},
        {"BCD 065536 does not fit U16", into<u16>([](u16* x) { return sdkBcdToU16(x, hex("06 55 36").data(), 3); }),
         kArg, kKeep16},
        {"BCD max U32", into<u32>([](u32* x) { return sdkBcdToU32(x, hex("42 94 96 72 95").data(), 5); }), 0,
         4294967295u},
        {"BCD above U32 refused", into<u32>([](u32* x) { return sdkBcdToU32(x, hex("42 94 96 72 96").data(), 5); }),
         kArg, kKeep32},
        {"BCD 1234 to U32", into<u32>([](u32* x) { return sdkBcdToU32(x, hex("00 00 12 34").data(), 4); }), 0, 1234},
        {"U32 BCD length 0 refused", into<u32>([](u32* x) { return sdkBcdToU32(x, hex("12").data(), 0); }), kArg,
         kKeep32},
        {"U32 BCD length 6 refused",
         into<u32>([](u32* x) { return sdkBcdToU32(x, hex("00 00 00 00 00 01").data(), 6); }), kArg, kKeep32},
        {"null out refused", [](u32*) { return sdkBcdToU32(nullptr, hex("12").data(), 1); }, kArg, kKeep32},
        {"hex 0102 is 258 whatever was there", into<u32>([](u32* x) { return sdkHexToU32(x, hex("01 02").data(), 2); }),
         0, 258},
        {"hex FFFFFFFF", into<u32>([](u32* x) { return sdkHexToU32(x, hex("FF FF FF FF").data(), 4); }), 0,
         0xFFFFFFFFu},
        {"hex U32 length 5 refused", into<u32>([](u32* x) { return sdkHexToU32(x, hex("01 02 03 04 05").data(), 5); }),
         kArg, kKeep32},
        {"hex U16", into<u16>([](u16* x) { return sdkHexToU16(x, hex("12 34").data(), 2); }), 0, 0x1234},
        {"hex U16 one byte", into<u16>([](u16* x) { return sdkHexToU16(x, hex("7F").data(), 1); }), 0, 0x7F},
        {"hex U16 length 3 refused", into<u16>([](u16* x) { return sdkHexToU16(x, hex("01 02 03").data(), 3); }), kArg,
         kKeep16},
        {"hex null input refused", into<u16>([](u16* x) { return sdkHexToU16(x, nullptr, 1); }), kArg, kKeep16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for every case, so a value stored by one conversion cannot pass for the result
        // of the next.
        u32 v = kSentinel;
        EXPECT_EQ(c.call(&v), c.rc);
        EXPECT_EQ(v, c.value);
    }
}

// len bounds the text, and a NUL ends it sooner: "12.34" with length 2 is 12, and "12\0.5" with
// length 5 is 12 too. With several points the last one sets the scale, so "1.2.3" is the digits
// 123 with one decimal, 12.3. Signs and exponents are refused.
TEST(Convert, TextToDouble) {
    struct Case {
        const char* text;
        s32 len;
        s32 rc;
        // Refused rows expect -7, the starting value of v, which no accepted row produces. That
        // proves the output was left alone.
        double value;
    } cases[] = {
        {"12.34", 5, 0, 12.34}, {"100", 3, 0, 100},   {"0.5", 3, 0, 0.5},   {".25", 3, 0, 0.25},
        {"1.2.3", 5, 0, 12.3},  {"12.34", 2, 0, 12},  {"12\0.5", 5, 0, 12}, {"123456789.01", 12, 0, 123456789.01},
        {"-1.5", 4, kArg, -7},  {"1e5", 3, kArg, -7}, {"1", 0, kArg, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -7;
        EXPECT_EQ(sdkAscToDouble(u(c.text), c.len, &v), c.rc);
        // Compares within a few units in the last place, because decimal fractions such as 12.34
        // have no exact binary form and the parser may round differently from the compiler.
        EXPECT_DOUBLE_EQ(v, c.value);
    }
    // With valid text the null output is the only fault here, while the next check passes null for
    // both pointers.
    EXPECT_EQ(sdkAscToDouble(u("1"), 1, nullptr), kArg);
    EXPECT_EQ(sdkAscToDouble(nullptr, 1, nullptr), kArg);
}

// The formatters return the length of the text they produce, so "12345" gives "123.45" and 6. The
// arithmetic rows expect 0 on success and work on at most 5 bytes, with 6 refused.
TEST(Convert, AmountsAndBcdArithmetic) {
    // Static, so that the captureless lambdas below can name it. This is the longest accepted
    // input: 80 digits become 78, a point and 2 more, 81 characters in all.
    static const std::string nines80 = repeat('9', 80);
    // One character over the limit, used for both the formatter and its reverse.
    static const std::string long81 = repeat('1', 81);
    // sdkFormatAmt reads the digits as hundredths and drops everything else, so "1,234.5x6" is
    // 123456 and prints as 1234.56. Subtraction is a - b with the result replacing b: 0100 - 0001
    // leaves 0099, while 0010 - 0020 would be negative and must leave 0020.
    runOutCases({
        {"0001 is 0.01", [](u8* o) { return sdkFormatAmt(u("0001"), o); }, 4, text("0.01")},
        {"12345 is 123.45", [](u8* o) { return sdkFormatAmt(u("12345"), o); }, 6, text("123.45")},
        {"two digits are 0.dd", [](u8* o) { return sdkFormatAmt(u("12"), o); }, 4, text("0.12")},
        {"no digits are 0.00", [](u8* o) { return sdkFormatAmt(u(""), o); }, 4, text("0.00")},
        {"zeros only are 0.00", [](u8* o) { return sdkFormatAmt(u("000"), o); }, 4, text("0.00")},
        {"non-digits are dropped", [](u8* o) { return sdkFormatAmt(u("1,234.5x6"), o); }, 7, text("1234.56")},
        {"80 digits fit", [](u8* o) { return sdkFormatAmt(u(nines80.c_str()), o); }, 81, text(repeat('9', 78) + ".99")},
        {"81 characters refused", [](u8* o) { return sdkFormatAmt(u(long81.c_str()), o); }, kArg, {}},
        {"format null refused", [](u8* o) { return sdkFormatAmt(nullptr, o); }, kArg, {}},
        {"BCD amount", [](u8* o) { return sdkFormatBCDAmt(hex("00 00 00 01 23 45").data(), o); }, 6, text("123.45")},
        {"BCD amount of twelve digits", [](u8* o) { return sdkFormatBCDAmt(hex("12 34 56 78 90 12").data(), o); }, 13,
         text("1234567890.12")},
        {"BCD zero amount", [](u8* o) { return sdkFormatBCDAmt(hex("00 00 00 00 00 00").data(), o); }, 4, text("0.00")},
        {"reverse format drops point and zeros", [](u8* o) { return sdkRevFormatAmt(u("0012.34"), o); }, 4,
         text("1234")},
        {"reverse format of zero is empty", [](u8* o) { return sdkRevFormatAmt(u("0.00"), o); }, 0, text("")},
        {"reverse format 81 characters refused", [](u8* o) { return sdkRevFormatAmt(u(long81.c_str()), o); }, kArg, {}},
        {"add", bcdOp(sdkBcdAdd, "00 15", "00 27", 2), 0, hex("00 42")},
        {"add with carries", bcdOp(sdkBcdAdd, "00 99", "00 01", 2), 0, hex("01 00")},
        {"add to all nines in 5 bytes", bcdOp(sdkBcdAdd, "49 99 99 99 99", "50 00 00 00 00", 5), 0,
         hex("99 99 99 99 99")},
        {"add overflow keeps b", bcdOp(sdkBcdAdd, "99 99", "00 01", 2), kErr, hex("00 01")},
        {"add length 6 refused", bcdOp(sdkBcdAdd, "00 00 00 00 00 01", "00 00 00 00 00 01", 6), kArg,
         hex("00 00 00 00 00 01")},
        {"add length 0 refused", bcdOp(sdkBcdAdd, "01", "01", 0), kArg, hex("01")},
        {"add non-decimal nibble refused", bcdOp(sdkBcdAdd, "0A", "01", 1), kArg, hex("01")},
        {"subtract with borrow", bcdOp(sdkBcdSub, "01 00", "00 01", 2), 0, hex("00 99")},
        {"subtract to zero", bcdOp(sdkBcdSub, "00 20", "00 20", 2), 0, hex("00 00")},
        {"0010 - 0020 is negative, b kept", bcdOp(sdkBcdSub, "00 10", "00 20", 2), kErr, hex("00 20")},
    });
}

// Accepted numbers run from 13 to 19 digits, and separators after 12 or 20 digits are refused. The
// start of the number depends on the layout: offset 0 for track 2, offset 1 after the leading B
// when a caret closes it, and offset 2 in the track 3 row.
TEST(Convert, CardNumbers) {
    struct Case {
        const char* name;
        const char* track;
        s32 rc;
        // Empty on failing rows, which makes the expected length 0 and so requires the whole
        // buffer to be untouched.
        const char* pan;
    } cases[] = {
        {"track 2, 16-digit PAN", "4111111111111111=25121010000", 0, "4111111111111111"},
        {"track 2, 13-digit PAN", "4222222222222=2512", 0, "4222222222222"},
        {"track 2, 19-digit PAN", "6011000000000000001=2512", 0, "6011000000000000001"},
        {"track 1 from offset 1 to the caret", "B4111111111111111^HOLDER/CARD^2512101", 0, "4111111111111111"},
        {"track 3 from offset 2", "994111111111111111=1560", 0, "4111111111111111"},
        {"separator too early", "411111111111=2512", kErr, ""},
        {"separator too late", "41111111111111111111=25", kErr, ""},
        {"no separator", "4111111111111111", kErr, ""},
        {"track 1 with a track 2 separator", "B4111111111111111=2512", kErr, ""},
        {"empty track", "", kErr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        u8 pan[32];
        std::memset(pan, kCanary, sizeof pan);
        // A value no successful row expects, so a length that was never stored is noticed.
        s32 n = -5;
        EXPECT_EQ(sdkGetCarNO(u(c.track), pan, &n), c.rc);
        std::size_t want = std::strlen(c.pan);
        // The length is checked only on success. What n holds after a failure is not fixed by this
        // test.
        if (c.rc == 0) {
            EXPECT_EQ(n, static_cast<s32>(want));
        }
        EXPECT_EQ(std::string(reinterpret_cast<char*>(pan), want), c.pan);
        // Starts at the byte right after the number, so even a terminating NUL counts as a write
        // too far. Callers must rely on n for the length.
        for (std::size_t i = want; i < sizeof pan; ++i) ASSERT_EQ(pan[i], kCanary) << "written past the PAN at " << i;
    }
    u8 pan[20];
    s32 n = 0;
    EXPECT_EQ(sdkGetCarNO(nullptr, pan, &n), kArg);
    EXPECT_EQ(sdkGetCarNO(u("4111111111111111=25"), pan, nullptr), kArg);

    // Three outcomes are told apart: 0 for a good check digit, kErr for a wrong one, kArg for text
    // that is not 13 to 19 digits. In 4111111111111111, doubling every second digit from the right
    // gives 8 + 7 * 2, the others add 8, and the total of 30 divides by 10. Ending in 2 makes it
    // 31, hence kErr.
    struct Luhn {
        const char* pan;
        s32 rc;
    } luhn[] = {
        {"4111111111111111", 0},        {"4111111111111112", kErr},    {"4222222222222", 0},
        {"6011000000000000001", 0},     {"6011000000000000002", kErr}, {"411111111111", kArg},
        {"41111111111111111111", kArg}, {"41111111111111a1", kArg},    {"", kArg},
    };
    for (const auto& c : luhn) {
        SCOPED_TRACE(c.pan);
        EXPECT_EQ(sdkCardNOVerify(u(c.pan)), c.rc);
    }
    EXPECT_EQ(sdkCardNOVerify(nullptr), kArg);
}

// Validators answer 1 or 0 and have no error code, so bad input of any kind is simply 0.
TEST(Convert, Validators) {
    // The February rows cover the century rule: 2000 divides by 400 and has a 29th, while 1900 and
    // 2100 divide only by 100 and do not.
    struct Date {
        s32 y, m, d, valid;
    } dates[] = {
        {2024, 2, 29, 1},  {2023, 2, 29, 0}, {2000, 2, 29, 1}, {1900, 2, 29, 0}, {2100, 2, 29, 0}, {2023, 4, 31, 0},
        {2023, 12, 31, 1}, {2023, 13, 1, 0}, {2023, 0, 1, 0},  {2023, 1, 0, 0},  {2023, 1, 32, 0},
    };
    for (const auto& c : dates) {
        // These rows carry no name, so the date itself labels a failure.
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        EXPECT_EQ(sdkJudgeDateValid(c.y, c.m, c.d), c.valid);
    }

    using TextCheck = s32 (*)(const u8*);
    struct Text {
        TextCheck check;
        const char* text;
        s32 valid;
    } texts[] = {
        {sdkJudgeYYYYMMDDVaild, "20240229", 1},
        {sdkJudgeYYYYMMDDVaild, "20230229", 0},
        {sdkJudgeYYYYMMDDVaild, "19991231", 0},
        {sdkJudgeYYYYMMDDVaild, "20991231", 1},
        {sdkJudgeYYYYMMDDVaild, "21000101", 0},
        {sdkJudgeYYYYMMDDVaild, "20241301", 0},
        {sdkJudgeYYYYMMDDVaild, "2024022", 0},
        {sdkJudgeYYYYMMDDVaild, "2024a229", 0},
        {sdkJudgehhmmssValid, "235959", 1},
        {sdkJudgehhmmssValid, "000000", 1},
        {sdkJudgehhmmssValid, "240000", 0},
        {sdkJudgehhmmssValid, "236000", 0},
        {sdkJudgehhmmssValid, "235960", 0},
        {sdkJudgehhmmssValid, "12345", 0},
        {sdkJudgeIPAddrValid, "192.168.1.1", 1},
        {sdkJudgeIPAddrValid, "1.2.3.4", 1},
        {sdkJudgeIPAddrValid, "255.255.255.255", 1},
        {sdkJudgeIPAddrValid, "1.0.0.0", 1},
        {sdkJudgeIPAddrValid, "0.1.2.3", 0},
        {sdkJudgeIPAddrValid, "256.1.1.1", 0},
        {sdkJudgeIPAddrValid, "1.2.3.256", 0},
        {sdkJudgeIPAddrValid, "1.2.3", 0},
        {sdkJudgeIPAddrValid, "1.2.3.4.5", 0},
        {sdkJudgeIPAddrValid, "1..2.3", 0},
        {sdkJudgeIPAddrValid, "1.2.3.4.", 0},
        {sdkJudgeIPAddrValid, "1.2.3.1234", 0},
        {sdkJudgeIPAddrValid, "1.2.3.a", 0},
        {sdkJudgeIPAddrValid, " 1.2.3.4", 0},
        {sdkJudgeIPAddrValid, "", 0},
        {sdkIsAscii, "plain text 123", 1},
        {sdkIsAscii,
         "ab\x80"
         "c",
         0},
        {sdkIsAscii, "", 1},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.check(u(c.text)), c.valid);
        // Null must give 0 from every checker. For sdkIsAscii this differs from empty text, which
        // counts as valid.
        EXPECT_EQ(c.check(nullptr), 0);
    }
}

}  // namespace
