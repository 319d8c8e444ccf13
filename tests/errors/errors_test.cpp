// Result-code texts of both libraries, from C++ and from C.
#include "nalvo/errors.h"

#include <gtest/gtest.h>

#include <string>

#include "nalvo/emv_store.h"
#include "tarvix/errors.h"

// Checks the text each library returns for a result code, once by calling the library from C++ and
// once through two small C functions that forward to it. Both paths must give the text in the
// table, so a code cannot read differently in the two languages. The tables mix named constants
// with plain numbers, and compile-time checks pin the values of some of the names.
extern "C" const char* errors_c_device_text(int code);
extern "C" const char* errors_c_kernel_text(int code);

namespace {

struct TextCase {
    const char* name;
    int code;
    const char* text;
};

// Besides codes with a text of their own, the table takes codes that have none: -1250 falls back
// to the text of the contact card family, and -8000, which is in no family, to the general unknown
// text.
const TextCase kDeviceTexts[] = {
    {"Success", SDK_OK, "success"},
    {"Timeout", SDK_TIMEOUT, "no answer from the SP in time"},
    {"LockTimeout", SDK_LOCKTIMEOUT, "the process lock was not obtained"},
    {"NoCardInSlot", -1201, "no card in the slot"},
    {"NoCardInField", -1301, "no card in the field"},
    {"ContactStatusWithoutText", -1250, "contact card error"},
    {"ContactlessStatusAbove99", -1399, "contactless card error"},
    {"LoadStatus", -1605, "firmware load error"},
    {"SystemStatus", -5, "refused by the SP"},
    {"UnknownToSp", -254, "the SP does not know the command"},
    {"LinkTestMismatch", -100, "link test pattern differs"},
    {"ThaiIdSelect", 225, "Thai ID applet refused"},
    {"ThaiIdField4", 229, "Thai ID field 4 read failed"},
    {"ThaiIdLastPhotoChunk", 249, "Thai ID photograph read failed"},
    {"PrinterBusy", 520, "printer busy"},
    {"MifareWrongKey", -1316, "wrong key or password"},
    {"MemoryCardLocked", -1224, "card locked: no tries left"},
    {"DesfireAuthenticationBeyondTheRange", -1474, "DESFire: authentication failed"},
    {"PinEntryNotFinished", -1504, "PIN entry not finished"},
    {"PinPadStatusWithoutText", -1550, "PIN pad error"},
    {"NoSwipe", -1101, "no card swiped"},
    {"BeyondEveryFamily", -8000, "unknown error"},
};

const TextCase kKernelTexts[] = {
    {"Success", EMV_OK, "success"},
    {"DataError", -9, "data missing, malformed or out of range"},
    {"TryOtherInterface", -24, "try another interface"},
    {"StoreCrc", 15109, "stored record damaged (CRC)"},
    {"Unknown", -999, "unknown kernel result"},
};

// The two fixtures are empty and differ only in type, which lets each table run against its own
// library.
class DeviceText : public testing::TestWithParam<TextCase> {};
class KernelText : public testing::TestWithParam<TextCase> {};

TEST_P(DeviceText, SameFromCAndCpp) {
    // Wrapped in std::string because EXPECT_EQ on two char pointers would compare addresses, not
    // characters.
    EXPECT_EQ(std::string(tarvix_error_text(GetParam().code)), GetParam().text);
    EXPECT_EQ(std::string(errors_c_device_text(GetParam().code)), GetParam().text);
}

TEST_P(KernelText, SameFromCAndCpp) {
    EXPECT_EQ(std::string(nalvo_error_text(GetParam().code)), GetParam().text);
    EXPECT_EQ(std::string(errors_c_kernel_text(GetParam().code)), GetParam().text);
}

// GoogleTest builds the test name from this, so names in a table must be unique and hold only
// letters, digits and underscores.
std::string caseName(const testing::TestParamInfo<TextCase>& i) { return i.param.name; }

INSTANTIATE_TEST_SUITE_P(Codes, DeviceText, testing::ValuesIn(kDeviceTexts), caseName);
INSTANTIATE_TEST_SUITE_P(Codes, KernelText, testing::ValuesIn(kKernelTexts), caseName);

// The named codes keep the values the callers already compare against.
static_assert(SDK_THAIID_PHOTO_ERR_BASE + SDK_THAIID_PHOTO_CHUNKS - 1 == 249);
// The list format error and the kernel's data error share -9, so both read as the DataError text
// in the table above.
static_assert(EMV_PARAM_FORMAT_ERR == -9 && EMV_DATA_ERR == -9 && EMV_PARAM_ARG_ERR == -3);
static_assert(SDK_ICC_NOCARD == -1201 && SDK_RF_NOCARD == -1301);

}  // namespace
