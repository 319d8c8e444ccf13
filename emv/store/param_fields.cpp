// The field tables of the parameter lists. The two directions differ only where the rows say so:
// DF05 arrives as eight ASCII digits and leaves as its 3 stored BCD bytes; 9F08 is an alternative
// name the loader accepts for the application version, exported as 9F09 only.
#include "store/param_fields.h"

#include <cstddef>

namespace param {
namespace {
using F = Form;

#define PARAM_AT(Rec, member) offsetof(Rec, member), sizeof(Rec::member)

constexpr std::size_t kDolMax = 252;

constexpr Field kApp[] = {
    {0x9F06, F::kSized, F::kSized, PARAM_AT(EmvAppListRec, ucAID), offsetof(EmvAppListRec, ucAIDLen)},
    {0xDF01, F::kByte, F::kByte, PARAM_AT(EmvAppListRec, bSelectIndicator)},
    {0xDF17, F::kByte, F::kByte, PARAM_AT(EmvAppListRec, ucTargetPer)},
    {0xDF16, F::kByte, F::kByte, PARAM_AT(EmvAppListRec, ucMaxTargetPer)},
    {0x9F1B, F::kFixed, F::kFixed, PARAM_AT(EmvAppListRec, ucTermFloor)},
    {0xDF18, F::kByte, F::kByte, PARAM_AT(EmvAppListRec, ucOnlinePINFlag)},
    {0xDF15, F::kBe32, F::kBe32, PARAM_AT(EmvAppListRec, uiThreshold)},
    {0xDF11, F::kFixed, F::kFixed, PARAM_AT(EmvAppListRec, ucTACDefault)},
    {0xDF13, F::kFixed, F::kFixed, PARAM_AT(EmvAppListRec, ucTACDenial)},
    {0xDF12, F::kFixed, F::kFixed, PARAM_AT(EmvAppListRec, ucTACOnline)},
    {0xDF14, F::kCounted, F::kCounted, offsetof(EmvAppListRec, ucDdol), kDolMax},
    {0x97, F::kCounted, F::kCounted, offsetof(EmvAppListRec, ucTdol), kDolMax},
    {0x9F09, F::kFixed, F::kFixed, PARAM_AT(EmvAppListRec, ucAppVer)},
    // After 9F09: when a list carries both, 9F08 is the one kept.
    {0x9F08, F::kFixed, F::kNone, PARAM_AT(EmvAppListRec, ucAppVer)},
    {0xDF20, F::kFixed, F::kFixed, PARAM_AT(EmvAppListRec, ucRFTxnLmt)},
    {0xDF19, F::kFixed, F::kFixed, PARAM_AT(EmvAppListRec, ucRFFLmt)},
    {0xDF21, F::kFixed, F::kFixed, PARAM_AT(EmvAppListRec, ucRFCVMLmt)},
    {0x9F7B, F::kFixed, F::kFixed, PARAM_AT(EmvAppListRec, ucEcTTLVal)},
};
static_assert(sizeof(EmvAppListRec::ucDdol) == 1 + kDolMax && sizeof(EmvAppListRec::ucTdol) == 1 + kDolMax);

constexpr Field kCapk[] = {
    {0x9F06, F::kFixed, F::kFixed, PARAM_AT(EmvCapkRec, rid)},
    {0x9F22, F::kByte, F::kByte, PARAM_AT(EmvCapkRec, ucIndex)},
    {0xDF06, F::kByte, F::kByte, PARAM_AT(EmvCapkRec, ucHashInd)},
    {0xDF07, F::kByte, F::kByte, PARAM_AT(EmvCapkRec, ucArithInd)},
    {0xDF02, F::kSized, F::kSized, PARAM_AT(EmvCapkRec, ucModul), offsetof(EmvCapkRec, ucModulLen)},
    {0xDF04, F::kSized, F::kSized, PARAM_AT(EmvCapkRec, ucExponent), offsetof(EmvCapkRec, ucExponentLen)},
    {0xDF05, F::kAsciiDate, F::kFixed, PARAM_AT(EmvCapkRec, ucExpDate)},
    {0xDF03, F::kFixed, F::kFixed, PARAM_AT(EmvCapkRec, ucCheckSum)},
};

constexpr Field kRevocation[] = {
    {0x9F06, F::kFixed, F::kNone, PARAM_AT(RevocationListRec, ucRID)},
    {0x8F, F::kByte, F::kNone, PARAM_AT(RevocationListRec, ucIndex)},
    {0xDF8105, F::kFixed, F::kNone, PARAM_AT(RevocationListRec, ucCertiSerial)},
};

#undef PARAM_AT

template <std::size_t N>
constexpr Table table(const Field (&rows)[N]) {
    return Table{rows, N};
}
}  // namespace

Table appFields() { return table(kApp); }
Table capkFields() { return table(kCapk); }
Table revocationFields() { return table(kRevocation); }

}  // namespace param
