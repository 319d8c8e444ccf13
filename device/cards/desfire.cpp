// DESFire (class 0x50): one SP command per card command, the data and value commands also with
// a communication-mode byte. The SP runs the authentications and secure messaging.
#include "cards/desfire.h"

#include "cards/response.h"
#include "link/exchange.h"

namespace cards {
namespace {

// Both call helpers below pass this timeout, so it applies to quick queries and to slow operations
// such as formatting alike.
constexpr u32 kDesfireMs = 3500;
// The one fixed part of a write command, 1 + 3 + 3 bytes. The extended form carries a mode byte as
// well, which write adds to its size check.
constexpr std::size_t kWriteHeader = 7;  // file, offset (3), length (3)

namespace df {
constexpr sp::Cmd AUTH{0x50, 0x50};
constexpr sp::Cmd CHANGE_KEY_SETTINGS{0x50, 0x51};
constexpr sp::Cmd GET_KEY_SETTINGS{0x50, 0x52};
constexpr sp::Cmd CHANGE_KEY{0x50, 0x53};
constexpr sp::Cmd GET_KEY_VERSION{0x50, 0x54};
constexpr sp::Cmd CREATE_APP{0x50, 0x55};
constexpr sp::Cmd DELETE_APP{0x50, 0x56};
constexpr sp::Cmd GET_APP_IDS{0x50, 0x57};
constexpr sp::Cmd SELECT_APP{0x50, 0x58};
constexpr sp::Cmd FORMAT_PICC{0x50, 0x59};
constexpr sp::Cmd GET_VERSION{0x50, 0x5A};
constexpr sp::Cmd GET_FILE_IDS{0x50, 0x5B};
constexpr sp::Cmd GET_FILE_SETTINGS{0x50, 0x5C};
constexpr sp::Cmd CHANGE_FILE_SETTINGS{0x50, 0x5D};
constexpr sp::Cmd CREATE_STD_FILE{0x50, 0x5E};
constexpr sp::Cmd CREATE_BACKUP_FILE{0x50, 0x5F};
constexpr sp::Cmd CREATE_VALUE_FILE{0x50, 0x60};
constexpr sp::Cmd CREATE_LINEAR_FILE{0x50, 0x61};
constexpr sp::Cmd CREATE_CYCLIC_FILE{0x50, 0x62};
constexpr sp::Cmd DELETE_FILE{0x50, 0x63};
constexpr sp::Cmd READ_DATA{0x50, 0x64};
constexpr sp::Cmd WRITE_DATA{0x50, 0x65};
constexpr sp::Cmd GET_VALUE{0x50, 0x66};
constexpr sp::Cmd CREDIT{0x50, 0x67};
constexpr sp::Cmd DEBIT{0x50, 0x68};
constexpr sp::Cmd LIMITED_CREDIT{0x50, 0x69};
constexpr sp::Cmd WRITE_RECORD{0x50, 0x6A};
constexpr sp::Cmd READ_RECORDS{0x50, 0x6B};
constexpr sp::Cmd CLEAR_RECORD_FILE{0x50, 0x6C};
constexpr sp::Cmd COMMIT{0x50, 0x6D};
constexpr sp::Cmd ABORT{0x50, 0x6E};
constexpr sp::Cmd AUTH_ISO{0x50, 0x70};
constexpr sp::Cmd AUTH_AES{0x50, 0x71};
constexpr sp::Cmd AUTH_EV2_FIRST{0x50, 0x72};
constexpr sp::Cmd AUTH_EV2_NON_FIRST{0x50, 0x73};
constexpr sp::Cmd CHANGE_KEY_EXTEND{0x50, 0x74};
constexpr sp::Cmd FREE_MEM{0x50, 0x75};
constexpr sp::Cmd GET_CARD_UID{0x50, 0x76};
// The extended codes follow the order of the plain ones from READ_DATA to READ_RECORDS, each 0x13
// higher: 0x64 pairs with 0x77 and 0x6B with 0x7E.
constexpr sp::Cmd READ_DATA_EXT{0x50, 0x77};
constexpr sp::Cmd WRITE_DATA_EXT{0x50, 0x78};
constexpr sp::Cmd GET_VALUE_EXT{0x50, 0x79};
constexpr sp::Cmd CREDIT_EXT{0x50, 0x7A};
constexpr sp::Cmd DEBIT_EXT{0x50, 0x7B};
constexpr sp::Cmd LIMITED_CREDIT_EXT{0x50, 0x7C};
constexpr sp::Cmd WRITE_RECORD_EXT{0x50, 0x7D};
constexpr sp::Cmd READ_RECORDS_EXT{0x50, 0x7E};
}  // namespace df

// For commands where only the outcome matters: no handler is given for answer data, and the result
// comes by way of processRfSpRet.
s32 call(sp::Cmd c, const sp::Request& r) { return sp::call(c, r, kDesfireMs, processRfSpRet); }

// Same exchange with a handler for the answer. The handler is wrapped in sp::onSuccess, so the
// lambdas below deal with lengths and copying and do not look at the card's status.
template <class Out>
s32 call(sp::Cmd c, const sp::Request& r, Out out) {
    return sp::call(c, r, kDesfireMs, processRfSpRet, sp::onSuccess(out));
}

// n fixed bytes of the answer, on success.
s32 fixed(sp::Cmd c, const sp::Request& r, u8* out, std::size_t n) {
    // Tested before the exchange, so a call that could not deliver its answer never reaches the
    // card.
    if (out == nullptr) return SDK_PARAMERR;
    return call(c, r, sp::field(1, n, out, n));
}

// The rest of the answer and its length, on success.
s32 rest(sp::Cmd c, const sp::Request& r, u8* out, u32* len) {
    // Neither pointer is optional. The helper is not told the size of out, so the caller must
    // provide SDK_DESFIRE_DATA_MAX bytes even when a short list is expected.
    if (out == nullptr || len == nullptr) return SDK_PARAMERR;
    return call(c, r, [=](const sp::Response& rsp) {
        // Refuses an overlong answer before anything is copied. The cast makes both returns s32,
        // which a lambda without a declared return type requires.
        if (rsp.dataLength() > SDK_DESFIRE_DATA_MAX) return static_cast<s32>(SDK_RECVERR);
        return rsp.copyData(out, SDK_DESFIRE_DATA_MAX, len);
    });
}

// These four only attach the fixed field length to a pointer and do not test it; each use in this
// file comes after a null check in the calling function.
sp::Bytes three(const u8* p) { return sp::bytes(p, SDK_DESFIRE_NUM_LEN); }
sp::Bytes aid(const u8* p) { return sp::bytes(p, SDK_DESFIRE_AID_LEN); }
sp::Bytes rights(const u8* p) { return sp::bytes(p, SDK_DESFIRE_RIGHTS_LEN); }
sp::Bytes value(const u8* p) { return sp::bytes(p, SDK_DESFIRE_VALUE_LEN); }

// Least significant byte first: 00 01 00 is 256. The result is at most 0xFFFFFF, so adding a
// header size to it cannot overflow.
u32 le24(const u8* p) { return p[0] | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16); }

// Compares against the whole mask, so a mode that has just some of its bits does not count, and
// additional bits do no harm.
bool enciphered(u8 mode) { return (mode & SDK_DESFIRE_COMM_ENCIPHERED) == SDK_DESFIRE_COMM_ENCIPHERED; }

// Authentications: key number and key; the key never reaches the log.
s32 authenticate(sp::Cmd c, u8 keyNo, const u8* key, u32 keyLen) {
    // A null key is accepted only with length 0, in which case the request holds just the key
    // number.
    if (key == nullptr && keyLen != 0) return SDK_PARAMERR;
    sp::Request r = sp::req(keyNo, sp::bytes(key, keyLen)).secret();
    // No upper limit for keyLen is tested above, so ok() decides whether the request could be
    // built; if not, nothing is sent.
    return r.ok() ? call(c, r) : SDK_PARAMERR;
}

// Writes: file, [mode], offset, length and the length's bytes of data, all of them carried or
// the command refused.
s32 write(sp::Cmd c, bool extend, u8 file, u8 mode, const u8* offset, const u8* length, const u8* data) {
    if (offset == nullptr || length == nullptr) return SDK_PARAMERR;
    const u32 n = le24(length);
    // The length comes from the caller's three bytes and can reach 16777215, so it is checked
    // before any data is read. A length of 256 needs 263 bytes plain and 264 extended, and the
    // total may equal sp::kMsgBuf but not exceed it.
    if ((data == nullptr && n != 0) || kWriteHeader + (extend ? 1 : 0) + n > sp::kMsgBuf) return SDK_PARAMERR;
    sp::Request r = sp::req(file);
    // The mode byte belongs between the file number and the offset, so it must be added before the
    // next line appends the rest.
    if (extend) r.u8(mode);
    r.add(three(offset)).add(three(length)).bytes(data, n);
    // Only an enciphered transfer is marked secret; the plain command has no mode, and its mode
    // argument is ignored.
    if (extend && enciphered(mode)) r.secret();
    return call(c, r);
}

// Value commands: file, [mode], 4 value bytes.
s32 valueOp(sp::Cmd c, bool extend, u8 file, u8 mode, const u8* v) {
    if (v == nullptr) return SDK_PARAMERR;
    sp::Request r = sp::req(file);
    if (extend) r.u8(mode);
    r.add(value(v));
    if (extend && enciphered(mode)) r.secret();
    return call(c, r);
}

s32 getValue(sp::Cmd c, bool extend, u8 file, u8 mode, u8* out) {
    sp::Request r = sp::req(file);
    if (extend) r.u8(mode);
    if (extend && enciphered(mode)) r.secret();
    // out is not tested in this function because fixed refuses a null pointer before sending.
    return fixed(c, r, out, SDK_DESFIRE_VALUE_LEN);
}

// Shared by the linear and cyclic record files: a is the record size and b the maximum number of
// records. Both are three bytes long, so swapping them would go unnoticed here.
s32 createFile(sp::Cmd c, u8 file, u8 comm, const u8* r, const u8* a, const u8* b) {
    if (r == nullptr || a == nullptr || b == nullptr) return SDK_PARAMERR;
    return call(c, sp::req(file, comm, rights(r), three(a), three(b)));
}

}  // namespace

// Serves all four read commands. which is split into two independent facts, extend (a mode byte is
// sent) and records (count means records, not bytes), and these choose the command code and the
// length rule.
s32 desfireRead(DesfireRead which, u8 file, u8 mode, const u8* first, const u8* count, u8* out, u32* got) {
    if (first == nullptr || count == nullptr || out == nullptr) return SDK_PARAMERR;
    const bool extend = which == DesfireRead::kDataExtend || which == DesfireRead::kRecordsExtend;
    const bool records = which == DesfireRead::kRecords || which == DesfireRead::kRecordsExtend;
    const sp::Cmd c =
        records ? (extend ? df::READ_RECORDS_EXT : df::READ_RECORDS) : (extend ? df::READ_DATA_EXT : df::READ_DATA);
    // A data read of n bytes gets exactly n; a whole-file or record read at most a full answer.
    const u32 asked = records ? 0 : le24(count);
    // Refused before sending, since an answer of that size could not be accepted anyway. Record
    // reads pass with asked at 0, because the record size is not known here.
    if (asked > SDK_DESFIRE_DATA_MAX) return SDK_PARAMERR;
    // A count of 10 00 00 gives room for exactly 16 bytes. With a count of 0, or for records, the
    // caller's buffer must hold SDK_DESFIRE_DATA_MAX bytes.
    const std::size_t room = asked != 0 ? asked : SDK_DESFIRE_DATA_MAX;
    sp::Request r = sp::req(file);
    if (extend) r.u8(mode);
    r.add(three(first)).add(three(count));
    if (extend && enciphered(mode)) r.secret();
    return call(c, r, [=](const sp::Response& rsp) {
        const std::size_t n = rsp.dataLength();
        // When 16 bytes were asked for, 15 and 17 both end in SDK_RECVERR. The test stands before
        // the writes, so got and out stay untouched on a mismatch.
        if (n > room || (asked != 0 && n < asked)) return static_cast<s32>(SDK_RECVERR);
        if (got != nullptr) *got = static_cast<u32>(n);
        // An empty answer is a success with nothing to copy; it can get here only when no exact
        // length was asked for.
        return n != 0 ? rsp.copy(1, n, out, room) : static_cast<s32>(0);
    });
}

}  // namespace cards

using cards::DesfireRead;
namespace df = cards::df;

extern "C" {

// This and the next three entry points send the same layout, key number then key, and differ only
// in the command code that selects the authentication.
TARVIX_API s32 sdkDesfireAuthenticate(u8 ucKeyNo, const u8* pucKey, u32 uiKeyLen) {
    return cards::authenticate(df::AUTH, ucKeyNo, pucKey, uiKeyLen);
}
TARVIX_API s32 sdkDesfireAuthenticateISO(u8 ucKeyNo, const u8* pucKey, u32 uiKeyLen) {
    return cards::authenticate(df::AUTH_ISO, ucKeyNo, pucKey, uiKeyLen);
}
TARVIX_API s32 sdkDesfireAuthenticateAES(u8 ucKeyNo, const u8* pucKey, u32 uiKeyLen) {
    return cards::authenticate(df::AUTH_AES, ucKeyNo, pucKey, uiKeyLen);
}
TARVIX_API s32 sdkDesfireAuthenticateEV2NonFirst(u8 ucKeyNo, const u8* pucKey, u32 uiKeyLen) {
    return cards::authenticate(df::AUTH_EV2_NON_FIRST, ucKeyNo, pucKey, uiKeyLen);
}

// The capability length sits right after a 16-byte key, so no other key length can be framed.
TARVIX_API s32 sdkDesfireAuthenticateEV2First(u8 ucKeyNo, const u8* pucKey, u32 uiKeyLen, u32 uiCapLen,
                                              const u8* pucCap) {
    // The capability length is bounded here because it is narrowed to a single byte in the
    // request.
    if (pucKey == nullptr || uiKeyLen != SDK_DESFIRE_KEY_LEN || uiCapLen > SDK_DESFIRE_KEY_MAX ||
        (pucCap == nullptr && uiCapLen != 0))
        return SDK_PARAMERR;
    // With 6 capability bytes the request is 1 + 16 + 1 + 6 = 24 bytes. With none, the length byte
    // is still sent, as 0.
    return cards::call(
        df::AUTH_EV2_FIRST,
        sp::req(ucKeyNo, sp::bytes(pucKey, uiKeyLen), static_cast<u8>(uiCapLen), sp::bytes(pucCap, uiCapLen)).secret());
}

TARVIX_API s32 sdkDesfireChangeKeySettings(u8 ucSettings) {
    return cards::call(df::CHANGE_KEY_SETTINGS, sp::req(ucSettings));
}
TARVIX_API s32 sdkDesfireGetKeySettings(u8* pucOut) {
    return cards::fixed(df::GET_KEY_SETTINGS, sp::req(), pucOut, SDK_DESFIRE_KEYSET_LEN);
}

// There is no length parameter: 16 bytes are read from each key pointer, new key first, giving a
// request of 33 bytes.
TARVIX_API s32 sdkDesfireChangeKey(u8 ucKeyNo, const u8* pucNewKey, const u8* pucOldKey) {
    if (pucNewKey == nullptr || pucOldKey == nullptr) return SDK_PARAMERR;
    return cards::call(df::CHANGE_KEY, sp::req(ucKeyNo, sp::bytes(pucNewKey, SDK_DESFIRE_KEY_LEN),
                                               sp::bytes(pucOldKey, SDK_DESFIRE_KEY_LEN))
                                           .secret());
}

// One length covers both keys, so the old and new key must be equally long. The order is key
// number, version, length, new key, old key; 16-byte keys make 35 bytes.
TARVIX_API s32 sdkDesfireChangeKeyExtend(u8 ucKeyNo, const u8* pucNewKey, const u8* pucOldKey, u32 uiKeyLen,
                                         u8 ucKeyVersion) {
    if (pucNewKey == nullptr || pucOldKey == nullptr || uiKeyLen > SDK_DESFIRE_KEY_MAX) return SDK_PARAMERR;
    return cards::call(df::CHANGE_KEY_EXTEND, sp::req(ucKeyNo, ucKeyVersion, static_cast<u8>(uiKeyLen),
                                                      sp::bytes(pucNewKey, uiKeyLen), sp::bytes(pucOldKey, uiKeyLen))
                                                  .secret());
}

TARVIX_API s32 sdkDesfireGetKeyVersion(u8* pucOut) { return cards::fixed(df::GET_KEY_VERSION, sp::req(), pucOut, 1); }

// The application identifier leads, followed by the settings and the key count, which are
// forwarded unchecked.
TARVIX_API s32 sdkDesfireCreateApplication(const u8* pucAid, u8 ucKeySettings, u8 ucKeyCount) {
    if (pucAid == nullptr) return SDK_PARAMERR;
    return cards::call(df::CREATE_APP, sp::req(cards::aid(pucAid), ucKeySettings, ucKeyCount));
}
TARVIX_API s32 sdkDesfireDeleteApplication(const u8* pucAid) {
    if (pucAid == nullptr) return SDK_PARAMERR;
    return cards::call(df::DELETE_APP, sp::req(cards::aid(pucAid)));
}
TARVIX_API s32 sdkDesfireSelectApplication(const u8* pucAid) {
    if (pucAid == nullptr) return SDK_PARAMERR;
    return cards::call(df::SELECT_APP, sp::req(cards::aid(pucAid)));
}
// pucOut receives the identifiers back to back, so the number of applications is *puiLen divided
// by SDK_DESFIRE_AID_LEN.
TARVIX_API s32 sdkDesfireGetApplicationIDs(u8* pucOut, u32* puiLen) {
    return cards::rest(df::GET_APP_IDS, sp::req(), pucOut, puiLen);
}
// Formatting a DESFire card erases its applications and files. The command takes no arguments and
// goes out at once, so any confirmation is up to the caller.
TARVIX_API s32 sdkDesfireFormatPICC(void) { return cards::call(df::FORMAT_PICC, sp::req()); }
TARVIX_API s32 sdkDesfireGetVersion(u8* pucOut) {
    return cards::fixed(df::GET_VERSION, sp::req(), pucOut, SDK_DESFIRE_VERSION_LEN);
}
TARVIX_API s32 sdkDesfireFreeMem(u8* pucOut) {
    return cards::fixed(df::FREE_MEM, sp::req(), pucOut, SDK_DESFIRE_FREEMEM_LEN);
}

TARVIX_API s32 sdkDesfireGetCardUID(u8* pucOut) {
    if (pucOut == nullptr) return SDK_PARAMERR;
    return cards::call(df::GET_CARD_UID, sp::req(), [=](const sp::Response& r) {
        // One byte of the buffer is reserved for the length, hence >= and not >.
        if (r.dataLength() >= SDK_DESFIRE_UID_BUF) return static_cast<s32>(SDK_RECVERR);
        // The buffer is length-prefixed: a 7-byte UID gives 7 in pucOut[0] and the UID in
        // pucOut[1] to pucOut[7].
        pucOut[0] = static_cast<u8>(r.dataLength());
        return r.copyData(pucOut + 1, SDK_DESFIRE_UID_BUF - 1);
    });
}

TARVIX_API s32 sdkDesfireGetFileIDs(u8* pucOut, u32* puiLen) {
    return cards::rest(df::GET_FILE_IDS, sp::req(), pucOut, puiLen);
}
TARVIX_API s32 sdkDesfireGetFileSettings(u8 ucFile, u8* pucOut, u32* puiLen) {
    return cards::rest(df::GET_FILE_SETTINGS, sp::req(ucFile), pucOut, puiLen);
}
TARVIX_API s32 sdkDesfireChangeFileSettings(u8 ucFile, u8 ucComm, const u8* pucRights) {
    if (pucRights == nullptr) return SDK_PARAMERR;
    return cards::call(df::CHANGE_FILE_SETTINGS, sp::req(ucFile, ucComm, cards::rights(pucRights)));
}

TARVIX_API s32 sdkDesfireCreateStdDataFile(u8 ucFile, u8 ucComm, const u8* pucRights, const u8* pucSize) {
    if (pucRights == nullptr || pucSize == nullptr) return SDK_PARAMERR;
    return cards::call(df::CREATE_STD_FILE, sp::req(ucFile, ucComm, cards::rights(pucRights), cards::three(pucSize)));
}
// Takes the same arguments as a standard file, but on DESFire writes to a backup file take effect
// only with sdkDesfireCommitTransaction.
TARVIX_API s32 sdkDesfireCreateBackupDataFile(u8 ucFile, u8 ucComm, const u8* pucRights, const u8* pucSize) {
    if (pucRights == nullptr || pucSize == nullptr) return SDK_PARAMERR;
    return cards::call(df::CREATE_BACKUP_FILE,
                       sp::req(ucFile, ucComm, cards::rights(pucRights), cards::three(pucSize)));
}
TARVIX_API s32 sdkDesfireCreateValueFile(u8 ucFile, u8 ucComm, const u8* pucRights, const u8* pucLower,
                                         const u8* pucUpper, const u8* pucValue, u8 ucLimitedCredit) {
    if (pucRights == nullptr || pucLower == nullptr || pucUpper == nullptr || pucValue == nullptr) return SDK_PARAMERR;
    // Lower limit, upper limit and initial value are all of one width, so their order here is the
    // only thing that tells them apart.
    return cards::call(df::CREATE_VALUE_FILE, sp::req(ucFile, ucComm, cards::rights(pucRights), cards::value(pucLower),
                                                      cards::value(pucUpper), cards::value(pucValue), ucLimitedCredit));
}
TARVIX_API s32 sdkDesfireCreateLinearRecordFile(u8 ucFile, u8 ucComm, const u8* pucRights, const u8* pucRecordSize,
                                                const u8* pucMaxRecords) {
    return cards::createFile(df::CREATE_LINEAR_FILE, ucFile, ucComm, pucRights, pucRecordSize, pucMaxRecords);
}
// A cyclic file overwrites its oldest record once full, whereas a linear file refuses further
// records until it is cleared.
TARVIX_API s32 sdkDesfireCreateCyclicRecordFile(u8 ucFile, u8 ucComm, const u8* pucRights, const u8* pucRecordSize,
                                                const u8* pucMaxRecords) {
    return cards::createFile(df::CREATE_CYCLIC_FILE, ucFile, ucComm, pucRights, pucRecordSize, pucMaxRecords);
}
TARVIX_API s32 sdkDesfireDeleteFile(u8 ucFile) { return cards::call(df::DELETE_FILE, sp::req(ucFile)); }
TARVIX_API s32 sdkDesfireClearRecordFile(u8 ucFile) { return cards::call(df::CLEAR_RECORD_FILE, sp::req(ucFile)); }
// Makes pending changes to backup, value and record files permanent; sdkDesfireAbortTransaction
// discards them instead.
TARVIX_API s32 sdkDesfireCommitTransaction(void) { return cards::call(df::COMMIT, sp::req()); }
TARVIX_API s32 sdkDesfireAbortTransaction(void) { return cards::call(df::ABORT, sp::req()); }

// The zero passed for the mode is a filler, since the plain commands never send it.
TARVIX_API s32 sdkDesfireReadData(u8 ucFile, const u8* pucOffset, const u8* pucLength, u8* pucOut) {
    return cards::desfireRead(DesfireRead::kData, ucFile, 0, pucOffset, pucLength, pucOut, nullptr);
}
// pucCount is a number of records, so the size of the answer cannot be checked against it; pucOut
// must have room for SDK_DESFIRE_DATA_MAX bytes.
TARVIX_API s32 sdkDesfireReadRecords(u8 ucFile, const u8* pucFirst, const u8* pucCount, u8* pucOut) {
    return cards::desfireRead(DesfireRead::kRecords, ucFile, 0, pucFirst, pucCount, pucOut, nullptr);
}
TARVIX_API s32 sdkDesfireReadDataExtend(u8 ucFile, u8 ucMode, const u8* pucOffset, const u8* pucLength, u8* pucOut) {
    return cards::desfireRead(DesfireRead::kDataExtend, ucFile, ucMode, pucOffset, pucLength, pucOut, nullptr);
}
TARVIX_API s32 sdkDesfireReadRecordsExtend(u8 ucFile, u8 ucMode, const u8* pucFirst, const u8* pucCount, u8* pucOut) {
    return cards::desfireRead(DesfireRead::kRecordsExtend, ucFile, ucMode, pucFirst, pucCount, pucOut, nullptr);
}

TARVIX_API s32 sdkDesfireWriteData(u8 ucFile, const u8* pucOffset, const u8* pucLength, const u8* pucData) {
    return cards::write(df::WRITE_DATA, false, ucFile, 0, pucOffset, pucLength, pucData);
}
// Follows the same layout and size rule as a data write, with pucLength counted in bytes and not
// in records.
TARVIX_API s32 sdkDesfireWriteRecord(u8 ucFile, const u8* pucOffset, const u8* pucLength, const u8* pucData) {
    return cards::write(df::WRITE_RECORD, false, ucFile, 0, pucOffset, pucLength, pucData);
}
TARVIX_API s32 sdkDesfireWriteDataExtend(u8 ucFile, u8 ucMode, const u8* pucOffset, const u8* pucLength,
                                         const u8* pucData) {
    return cards::write(df::WRITE_DATA_EXT, true, ucFile, ucMode, pucOffset, pucLength, pucData);
}
TARVIX_API s32 sdkDesfireWriteRecordExtend(u8 ucFile, u8 ucMode, const u8* pucOffset, const u8* pucLength,
                                           const u8* pucData) {
    return cards::write(df::WRITE_RECORD_EXT, true, ucFile, ucMode, pucOffset, pucLength, pucData);
}

TARVIX_API s32 sdkDesfireGetValue(u8 ucFile, u8* pucOut) {
    return cards::getValue(df::GET_VALUE, false, ucFile, 0, pucOut);
}
TARVIX_API s32 sdkDesfireGetValueExtend(u8 ucFile, u8 ucMode, u8* pucOut) {
    return cards::getValue(df::GET_VALUE_EXT, true, ucFile, ucMode, pucOut);
}
// On DESFire the new balance counts only after sdkDesfireCommitTransaction, which this call does
// not send; the same goes for the debit and limited credit calls below.
TARVIX_API s32 sdkDesfireCredit(u8 ucFile, const u8* pucValue) {
    return cards::valueOp(df::CREDIT, false, ucFile, 0, pucValue);
}
TARVIX_API s32 sdkDesfireDebit(u8 ucFile, const u8* pucValue) {
    return cards::valueOp(df::DEBIT, false, ucFile, 0, pucValue);
}
TARVIX_API s32 sdkDesfireLimitedCredit(u8 ucFile, const u8* pucValue) {
    return cards::valueOp(df::LIMITED_CREDIT, false, ucFile, 0, pucValue);
}
// ucMode is sent ahead of the value and also decides whether the request is marked secret, so it
// should name the mode really in use for the file.
TARVIX_API s32 sdkDesfireCreditExtend(u8 ucFile, u8 ucMode, const u8* pucValue) {
    return cards::valueOp(df::CREDIT_EXT, true, ucFile, ucMode, pucValue);
}
TARVIX_API s32 sdkDesfireDebitExtend(u8 ucFile, u8 ucMode, const u8* pucValue) {
    return cards::valueOp(df::DEBIT_EXT, true, ucFile, ucMode, pucValue);
}
TARVIX_API s32 sdkDesfireLimitedCreditExtend(u8 ucFile, u8 ucMode, const u8* pucValue) {
    return cards::valueOp(df::LIMITED_CREDIT_EXT, true, ucFile, ucMode, pucValue);
}
}
