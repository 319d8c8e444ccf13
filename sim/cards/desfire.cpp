// DESFire EV1/EV2 on native frames: authentications with the card keys, applications, keys and
// the five file kinds with their transaction (commit and abort).
#include "simcards/desfire.h"

#include <algorithm>
#include <limits>

namespace simcards {
namespace {

using namespace desfire;

// A frame starting with one of these bytes goes to authenticateStep instead of command; kMore is
// handled there too, as the second half of an authentication.
constexpr std::uint8_t kAuthLegacy = 0x0A, kAuthIso = 0x1A, kAuthAes = 0xAA, kAuthEv2First = 0x71,
                       kAuthEv2NonFirst = 0x77;
// Values of an access nibble that are not key numbers. Key numbers stop at 0x0D because an
// application has at most 14 keys, so the two ranges cannot collide.
constexpr std::uint8_t kFree = 0x0E, kNever = 0x0F;
// kMaxApps leaves out the card-level entry with AID 0, kMaxFiles bounds the file number (0 to 31),
// and kAllocation is the step in bytes to which each file's memory use is rounded up.
constexpr std::size_t kMaxApps = 28, kMaxKeys = 14, kMaxFiles = 32, kAllocation = 32;
// Key settings bits.
constexpr std::uint8_t kFreeListing = 0x02, kFreeCreate = 0x04, kMasterChangeable = 0x01;

Bytes status(std::uint8_t s, const Bytes& data = {}) {
    Bytes out{s};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Little-endian read of n bytes, n at most 4 to fit the result: 56 34 12 gives 0x123456. There is
// no range check, so the caller must have proved that at + n lies within d; the command handlers
// do this with their length test and Reader with its own.
std::uint32_t le(const Bytes& d, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(d[at + i]) << (8 * i);
    return v;
}

// Counterpart of le. Bits above the n bytes are dropped without notice, so the caller picks n to
// fit: 7936 (0x1F00) in three bytes becomes 00 1F 00.
void putLe(Bytes& out, std::uint32_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Cipher cipherOf(DesfireCard::KeyType t) { return t == DesfireCard::KeyType::kAes ? Cipher::kAes : Cipher::kTdes; }

// Types other than k3k all store 16 bytes, kDes included; single DES is then a 16-byte key with
// two equal halves.
std::size_t keyLength(DesfireCard::KeyType t) { return t == DesfireCard::KeyType::k3k ? 24 : 16; }

// Gives the chaining value for the next CBC message. Input shorter than a block yields a zero
// block, which also keeps the iterator arithmetic in range when a cipher call returned nothing.
Bytes lastBlock(const Bytes& b, std::size_t block) {
    return b.size() < block ? Bytes(block, 0) : Bytes(b.end() - static_cast<long>(block), b.end());
}

Bytes xorBytes(Bytes a, const Bytes& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] ^= b[i];
    return a;
}

// Every key starts as zeros of the type's length with version 0, so key sizes match keyType from
// the start.
DesfireCard::Application freshApp(std::uint8_t settings, DesfireCard::KeyType t, std::size_t keys) {
    DesfireCard::Application a;
    a.settings = settings;
    a.keyType = t;
    a.keys.assign(keys, DesfireCard::Key{Bytes(keyLength(t), 0), 0});
    return a;
}

}  // namespace

// Builds the card from the profile with defaults for what is absent. The result is a card with
// just the entry for AID 0, which holds the card's master key and settings and which the other
// methods expect to exist.
DesfireCard::DesfireCard(const Profile& p) {
    ev = static_cast<int>(p.number("ev", 1));
    identity.type = static_cast<std::uint8_t>(p.number("type", 0x0A));
    identity.uid = p.bytes("uid", hex("04 1E 2D 3C 4B 5A 80"));
    identity.cardType = static_cast<std::uint16_t>(p.number("atqa", 0x0344));
    identity.sak = 0x20;
    identity.info = {0x03, 0x44, 0x20};
    memory_ = static_cast<std::size_t>(p.number("memory", 7936));
    Bytes hw = ev >= 2 ? hex("04 01 01 12 00 1A 05") : hex("04 01 01 01 00 1A 05");
    Bytes sw = ev >= 2 ? hex("04 01 01 02 01 1A 05") : hex("04 01 01 01 04 1A 05");
    version = p.bytes("version", {});
    // A version answer is 28 bytes: 7 of hardware, 7 of software, 7 of UID and 7 of batch data. A
    // profile value of another length is replaced by one assembled here.
    if (version.size() != 28) {
        version = hw;
        version.insert(version.end(), sw.begin(), sw.end());
        version.insert(version.end(), identity.uid.begin(), identity.uid.end());
        // Pads or cuts the UID part to 7 bytes, so the batch data starts at offset 21 whatever the
        // length of the configured UID.
        version.resize(21, 0);
        Bytes batch = hex("BA 5C 00 00 00 12 19");
        version.insert(version.end(), batch.begin(), batch.end());
    }
    KeyType masterType = static_cast<KeyType>(p.number("masterType", 0));
    // 0x0F sets all low setting bits, so listing and creating need no authentication and the
    // master key may be changed. The high nibble 0 names key 0 as the key that changes others.
    apps_[0] = freshApp(0x0F, masterType, 1);
    Bytes master = p.bytes("masterKey", {});
    // A configured master key is taken only when its length fits the master type; otherwise the
    // zero key from freshApp stays.
    if (master.size() == keyLength(masterType)) apps_[0].keys[0].key = master;
}

// Losing the field ends the session and the open transaction. dropPending works on the selected
// application, so it must run before the selection returns to 0.
void DesfireCard::removed() {
    dropSession();
    dropPending();
    selected_ = 0;
}

// Forgets both a finished authentication and a half-done one. authKey_ is -1 when nobody is
// authenticated, and the access checks rely on that value.
void DesfireCard::dropSession() {
    authKey_ = -1;
    sessionKey_.clear();
    ev2Session_ = false;
    auth_ = Pending{};
}

// Null when the selected AID has no entry. The pointer refers into apps_, so it must not be used
// after that entry is erased.
DesfireCard::Application* DesfireCard::app() {
    auto it = apps_.find(selected_);
    return it == apps_.end() ? nullptr : &it->second;
}

const DesfireCard::Application* DesfireCard::app() const {
    auto it = apps_.find(selected_);
    return it == apps_.end() ? nullptr : &it->second;
}

// Returns the file's communication byte (0 to 255) for the selected application, or -1 when there
// is no such application or file, which no stored byte can equal.
int DesfireCard::fileComm(std::uint8_t f) const {
    const Application* a = app();
    if (a == nullptr) return -1;
    auto it = a->files.find(f);
    return it == a->files.end() ? -1 : it->second.comm;
}

// Memory charged for a file, rounded up to 32 bytes. A backup file counts twice, for its committed
// and its pending copy: 20 bytes of data give 40, charged as 64. Record files are charged for
// their full capacity at creation, so 5 records of 10 bytes cost 64 even while empty.
std::size_t DesfireCard::allocation(const File& f) const {
    std::size_t n = 0;
    switch (f.type) {
        case FileType::kStd:
            n = f.data.size();
            break;
        case FileType::kBackup:
            n = 2 * f.data.size();
            break;
        case FileType::kValue:
            n = 4;
            break;
        default:
            n = f.recordSize * f.maxRecords;
            break;
    }
    return (n + kAllocation - 1) / kAllocation * kAllocation;
}

// Sums the files of all applications; keys and the applications themselves cost nothing here. The
// comparison before the subtraction keeps the unsigned result from wrapping when the files exceed
// the configured memory.
std::size_t DesfireCard::freeMemory() const {
    std::size_t used = 0;
    for (const auto& [aid, a] : apps_) {
        for (const auto& [no, f] : a.files) used += allocation(f);
    }
    return used >= memory_ ? 0 : memory_ - used;
}

bool DesfireCard::authenticatedWith(std::uint8_t k) const { return authKey_ >= 0 && authKey_ == k; }

// One access nibble of a file's rights: free, never, or the key that must be authenticated.
bool DesfireCard::mayAccess(std::uint16_t rights, int shift) const {
    std::uint8_t k = static_cast<std::uint8_t>((rights >> shift) & 0x0F);
    if (k == kFree) return true;
    if (k == kNever) return false;
    return authenticatedWith(k);
}

// Puts the uncommitted side of each file in the selected application back to its committed state.
// It serves the abort command, and also selection and removal, so a transaction cannot outlive
// either.
void DesfireCard::dropPending() {
    Application* a = app();
    if (a == nullptr) return;
    for (auto& [no, f] : a->files) {
        f.pending = f.data;
        f.pendingValue = f.value;
        f.valueTouched = false;
        f.newRecords.clear();
        f.clearPending = false;
    }
}

// Makes the pending changes of all files in the selected application permanent at once, then saves
// the card. Standard files are not touched, as their writes took effect directly.
void DesfireCard::commit() {
    Application* a = app();
    if (a == nullptr) return;
    for (auto& [no, f] : a->files) {
        // Needs no changed flag: an untouched backup file has pending equal to data, so the copy
        // changes nothing.
        if (f.type == FileType::kBackup) f.data = f.pending;
        if (f.type == FileType::kValue && f.valueTouched) {
            // A debit enables one limited credit of the same amount at most.
            f.value = f.pendingValue;
        }
        // Clearing comes before appending, so a transaction that clears a file and then writes a
        // record ends with just that new record.
        if (f.clearPending) f.records.clear();
        for (auto& r : f.newRecords) {
            // A cyclic file keeps one record less than its maximum. With maxRecords 5 and 4
            // records stored, 4 + 1 >= 5 drops the oldest, and the new one brings the count back
            // to 4.
            if (f.type == FileType::kCyclic && f.records.size() + 1 >= f.maxRecords) f.records.pop_front();
            f.records.push_back(r);
        }
        f.newRecords.clear();
        f.clearPending = false;
        f.valueTouched = false;
    }
    save();
}

// Entry point for a native frame: the first byte is the instruction, the rest its data, and the
// answer begins with a status byte.
Bytes DesfireCard::transmit(const Bytes& frame) {
    if (frame.empty()) return status(kLength);
    const std::uint8_t ins = frame[0];
    if (ins == kMore || ins == kAuthLegacy || ins == kAuthIso || ins == kAuthAes || ins == kAuthEv2First ||
        ins == kAuthEv2NonFirst)
        return authenticateStep(frame);
    // Any other command between the two halves of an authentication cancels it, so a later kMore
    // frame finds nothing to continue. A finished session is kept.
    auth_ = Pending{};
    return command(ins, Bytes(frame.begin() + 1, frame.end()));
}

// Runs both halves of the mutual authentication. The first frame names a key and gets the
// encrypted random number of the card; the kMore frame must return that number rotated, along with
// the reader's own. Between the halves the state sits in auth_, and the session fields are filled
// only after the check succeeds.
Bytes DesfireCard::authenticateStep(const Bytes& frame) {
    const std::uint8_t ins = frame[0];
    Application* a = app();
    if (a == nullptr) return status(kAppNotFound);
    if (ins != kMore) {
        if (frame.size() < 2) return status(kLength);
        const std::uint8_t keyNo = frame[1];
        const bool ev2 = ins == kAuthEv2First || ins == kAuthEv2NonFirst;
        // Saved before dropSession clears it, because the non-first EV2 authentication is allowed
        // only on top of an existing EV2 session.
        const bool wasEv2 = ev2Session_;
        // A new attempt ends the old session at once, so a wrong key number or unsuitable method
        // also leaves the card unauthenticated.
        dropSession();
        if (keyNo >= a->keys.size()) return status(kNoSuchKey);
        // The method must suit the application's key type: legacy only for kDes, ISO for both
        // triple DES types, AES and EV2 only for AES keys, and EV2 also needs an EV2 card.
        bool fits =
            (ins == kAuthLegacy && a->keyType == KeyType::kDes) || (ins == kAuthIso && a->keyType != KeyType::kAes) ||
            (ins == kAuthAes && a->keyType == KeyType::kAes) || (ev2 && a->keyType == KeyType::kAes && this->ev >= 2);
        if (!fits) return status(kAuthError);
        if (ins == kAuthEv2NonFirst && !wasEv2) return status(kPermission);
        // Length of each random number. For k3k it is 16 bytes although the cipher block is 8, so
        // the challenge then spans two blocks.
        const std::size_t n = a->keyType == KeyType::kDes ? 8 : 16;
        const Cipher c = cipherOf(a->keyType);
        auth_.ins = ins;
        auth_.keyNo = keyNo;
        auth_.rndB = random(n);
        // Bytes from index 3 on are kept for the final answer; the byte at index 2 is skipped.
        if (ins == kAuthEv2First && frame.size() >= 3) auth_.pcdCaps.assign(frame.begin() + 3, frame.end());
        const Bytes& key = a->keys[keyNo].key;
        Bytes encB = encrypt(c, key, Bytes(c == Cipher::kAes ? 16 : 8, 0), auth_.rndB);
        // Only the ISO and AES methods continue the chain from this block in the second half;
        // legacy and EV2 start again from zero.
        auth_.iv = lastBlock(encB, c == Cipher::kAes ? 16 : 8);
        return status(kMore, encB);
    }
    // The state is taken and cleared before any check, so each challenge can be answered once. An
    // ins of 0 means that no first half came before.
    Pending p = auth_;
    auth_ = Pending{};
    if (p.ins == 0) return status(kIllegalCommand);
    const std::size_t n = p.rndB.size();
    const Bytes d(frame.begin() + 1, frame.end());
    // The reader sends its random number and the rotated one of the card, both n bytes: 16 bytes
    // in all for kDes, 32 for k3k and AES.
    if (d.size() != 2 * n) {
        dropSession();
        return status(kLength);
    }
    const Cipher c = cipherOf(a->keyType);
    const std::size_t block = c == Cipher::kAes ? 16 : 8;
    const Bytes zero(block, 0);
    const Bytes& key = a->keys[p.keyNo].key;
    Bytes rndA, rotB;
    if (p.ins == kAuthLegacy) {
        // The reader deciphers what it sends; the card enciphers to read it back.
        Bytes c1(d.begin(), d.begin() + 8), c2(d.begin() + 8, d.end());
        rndA = encrypt(c, key, zero, c1);
        rotB = xorBytes(encrypt(c, key, zero, c2), c1);
    } else {
        const bool ev2 = p.ins == kAuthEv2First || p.ins == kAuthEv2NonFirst;
        Bytes plain = decrypt(c, key, ev2 ? zero : p.iv, d);
        rndA.assign(plain.begin(), plain.begin() + static_cast<long>(n));
        rotB.assign(plain.begin() + static_cast<long>(n), plain.end());
    }
    // Proof that the reader knows the key: a challenge 01 02 .. 08 has to come back as 02 .. 08
    // 01. The session fields are set only below this point.
    if (rotB != rotl(p.rndB)) {
        dropSession();
        return status(kAuthError);
    }
    // From here on the access checks accept this key number. It refers to a key of the selected
    // application, which is why selecting another one drops the session.
    authKey_ = p.keyNo;
    sessionKey_ = desfire::sessionKey(c, key, rndA, p.rndB);
    Bytes answer;
    if (p.ins == kAuthLegacy) {
        answer = encrypt(c, key, zero, rotl(rndA));
    } else if (p.ins == kAuthEv2First) {
        // The EV2 answer is 32 bytes, two AES blocks: 4 of identifier, 16 of rotated reader
        // number, 6 of card capabilities and 6 of reader capabilities. Both capability fields are
        // forced to 6 bytes, because cbc rejects a length that is not a multiple of the block.
        Bytes plain = random(4);  // transaction identifier
        Bytes rot = rotl(rndA);
        plain.insert(plain.end(), rot.begin(), rot.end());
        plain.resize(4 + 16 + 6, 0);  // the card's capabilities
        Bytes caps = p.pcdCaps;
        caps.resize(6, 0);
        plain.insert(plain.end(), caps.begin(), caps.end());
        answer = encrypt(c, key, zero, plain);
        ev2Session_ = true;
    } else if (p.ins == kAuthEv2NonFirst) {
        answer = encrypt(c, key, zero, rotl(rndA));
        ev2Session_ = true;
    } else {
        // The chain goes on from the last block the reader sent. Starting from zero would give the
        // reader a different first block.
        answer = encrypt(c, key, lastBlock(d, block), rotl(rndA));
    }
    return status(kOk, answer);
}

// Looks up the file whose number is the first data byte. On null, err holds the complete answer to
// send; otherwise err is untouched, and the pointer stays valid until the file is deleted.
DesfireCard::File* DesfireCard::file(const Bytes& d, Bytes& err) {
    Application* a = app();
    if (a == nullptr || d.empty()) {
        err = status(a == nullptr ? kAppNotFound : kLength);
        return nullptr;
    }
    auto it = a->files.find(d[0]);
    if (it == a->files.end()) {
        err = status(kFileNotFound);
        return nullptr;
    }
    return &it->second;
}

// Runs one command after the authentication frames are sorted out. The first switch holds the card
// and application commands, the second the file commands, which need a selected application.
// Handlers check the length before they index d, and change state only after their checks pass.
Bytes DesfireCard::command(std::uint8_t ins, const Bytes& d) {
    Application* a = app();
    const bool picc = selected_ == 0;
    const std::size_t n = d.size();
    auto need = [&](std::size_t len) { return n == len; };
    // Reads: R (shift 12) or RW (4); writes: W (8) or RW (4).
    auto mayRead = [&](const File& f) { return mayAccess(f.rights, 12) || mayAccess(f.rights, 4); };
    auto mayWrite = [&](const File& f) { return mayAccess(f.rights, 8) || mayAccess(f.rights, 4); };
    switch (ins) {
        case 0x5A: {  // select application
            if (!need(3)) return status(kLength);
            std::uint32_t aid = le(d, 0, 3);
            if (apps_.count(aid) == 0) return status(kAppNotFound);
            // dropPending acts on the application still selected, so it must come before selected_
            // changes. An unknown AID has already returned above and leaves the selection, session
            // and transaction as they were.
            dropPending();
            dropSession();
            selected_ = aid;
            return status(kOk);
        }
        case 0x45:  // get key settings
            if (a == nullptr) return status(kAppNotFound);
            // The key type fills bits 7-6 and the key count the low bits, the same layout that
            // create application takes: type 2 with 5 keys is 0x85.
            return status(kOk, {a->settings, static_cast<std::uint8_t>((static_cast<std::uint8_t>(a->keyType) << 6) |
                                                                       a->keys.size())});
        case 0x54:  // change key settings
            if (!need(1)) return status(kLength);
            if (!masterAuthenticated()) return status(kAuthError);
            a->settings = d[0];
            save();
            return status(kOk);
        case 0x64:  // get key version
            if (!need(1)) return status(kLength);
            if (d[0] >= a->keys.size()) return status(kNoSuchKey);
            return status(kOk, {a->keys[d[0]].version});
        case 0xC4: {  // change key: key number, version, length, new key, old key
            // The old key must be present and as long as the new one, also when it is not
            // compared: 35 bytes in all for 16-byte keys, 51 for 24-byte ones. Testing n < 3 first
            // keeps d[2] in range.
            if (n < 3 || n != 3u + 2u * d[2]) return status(kLength);
            std::uint8_t keyNo = d[0] & 0x3F;
            if (keyNo >= a->keys.size()) return status(kNoSuchKey);
            if (authKey_ < 0) return status(kAuthError);
            KeyType type = a->keyType;
            // At card level the top two bits of the key number choose the new type: 0x80 is AES,
            // 0x40 is k3k, neither is kDes. In an application the type is fixed at creation and
            // these bits are ignored.
            if (picc) type = (d[0] & 0x80) ? KeyType::kAes : (d[0] & 0x40) ? KeyType::k3k : KeyType::kDes;
            const std::size_t len = d[2];
            if (len != keyLength(type)) return status(kLength);
            Bytes fresh(d.begin() + 3, d.begin() + 3 + static_cast<long>(len));
            Bytes old(d.begin() + 3 + static_cast<long>(len), d.end());
            std::uint8_t changeKey = a->settings >> 4;
            bool self = authenticatedWith(keyNo);
            // Key 0 can only be changed by itself and only while its settings bit permits. For the
            // others the high settings nibble decides: 0x0E lets each key change itself, 0x0F
            // freezes them, and another value names the key that must be authenticated.
            bool allowed = keyNo == 0 ? (self && (a->settings & kMasterChangeable) != 0)
                                      : (changeKey == 0x0E ? self : changeKey != 0x0F && authenticatedWith(changeKey));
            if (!allowed) return status(kPermission);
            // Another key than the authenticated one is changed only by someone who knows it.
            if (!self && old != a->keys[keyNo].key) return status(kIntegrity);
            a->keys[keyNo] = Key{fresh, d[1]};
            if (picc) a->keyType = type;
            // The session was built on the key just replaced, so the reader has to authenticate
            // again with the new one.
            if (self) dropSession();
            save();
            return status(kOk);
        }
        case 0xCA: {  // create application: AID, settings, key count with the key type in bits 7-6
            if (!need(5)) return status(kLength);
            if (!picc) return status(kPermission);
            if (!masterAuthenticated() && (apps_[0].settings & kFreeCreate) == 0) return status(kAuthError);
            std::uint32_t aid = le(d, 0, 3);
            std::size_t keys = d[4] & 0x0F;
            std::uint8_t type = d[4] >> 6;
            // AID 0 belongs to the card itself. A count of 15 fits the nibble but exceeds the 14
            // keys allowed.
            if (aid == 0 || keys == 0 || keys > kMaxKeys || type > 2) return status(kParameter);
            if (apps_.count(aid) != 0) return status(kDuplicate);
            // apps_ also holds the entry for AID 0, so a size of 28 means 27 applications and
            // leaves room for one more, while 29 is full.
            if (apps_.size() > kMaxApps) return status(kOutOfMemory);
            apps_[aid] = freshApp(d[3], static_cast<KeyType>(type), keys);
            save();
            return status(kOk);
        }
        case 0xDA: {  // delete application
            if (!need(3)) return status(kLength);
            std::uint32_t aid = le(d, 0, 3);
            if (aid == 0 || apps_.count(aid) == 0) return status(kAppNotFound);
            // At card level the card's master key may delete any application; inside an
            // application its own master key may delete only that one.
            if (!(picc ? masterAuthenticated() : selected_ == aid && masterAuthenticated())) return status(kAuthError);
            if (selected_ == aid) selected_ = 0;
            apps_.erase(aid);
            save();
            return status(kOk);
        }
        case 0x6A: {  // application IDs
            if (!picc) return status(kIllegalCommand);
            if (!masterAuthenticated() && (apps_[0].settings & kFreeListing) == 0) return status(kAuthError);
            Bytes out;
            for (const auto& [aid, ap] : apps_) {
                if (aid != 0) putLe(out, aid, 3);
            }
            return status(kOk, out);
        }
        case 0xFC:  // format
            if (!picc || !masterAuthenticated()) return status(kAuthError);
            // Removes every application with its files but keeps AID 0, so the card's master key
            // and settings survive formatting. erase returns the next iterator, which keeps the
            // loop valid.
            for (auto it = apps_.begin(); it != apps_.end();) it = it->first == 0 ? std::next(it) : apps_.erase(it);
            save();
            return status(kOk);
        case 0x60:
            return status(kOk, version);
        case 0x6E: {
            Bytes out;
            putLe(out, static_cast<std::uint32_t>(freeMemory()), 3);
            return status(kOk, out);
        }
        case 0x51:  // the real UID, to an authenticated reader only
            if (authKey_ < 0) return status(kAuthError);
            return status(kOk, identity.uid);
        default:
            break;
    }
    // Past this line a is not null: a selection is made only for an existing AID, and deleting the
    // selected application moves the selection to 0.
    if (picc) return status(kIllegalCommand);  // file commands need an application
    const bool listing = masterAuthenticated() || (a->settings & kFreeListing) != 0;
    const bool creating = masterAuthenticated() || (a->settings & kFreeCreate) != 0;
    Bytes err;
    switch (ins) {
        case 0x6F: {  // file IDs
            if (!listing) return status(kAuthError);
            Bytes out;
            for (const auto& [no, f] : a->files) out.push_back(no);
            return status(kOk, out);
        }
        case 0xF5: {  // file settings
            if (!listing) return status(kAuthError);
            File* f = file(d, err);
            if (f == nullptr) return err;
            // The layout after type, communication byte and rights depends on the kind: a size for
            // data files, limits and the limited credit flag for value files, and sizes and the
            // committed record count for record files.
            Bytes out{static_cast<std::uint8_t>(f->type), f->comm};
            putLe(out, f->rights, 2);
            if (f->type == FileType::kStd || f->type == FileType::kBackup) {
                putLe(out, static_cast<std::uint32_t>(f->data.size()), 3);
            } else if (f->type == FileType::kValue) {
                putLe(out, static_cast<std::uint32_t>(f->lower), 4);
                putLe(out, static_cast<std::uint32_t>(f->upper), 4);
                putLe(out, 0, 4);
                out.push_back(f->limitedCreditEnabled ? 1 : 0);
            } else {
                putLe(out, static_cast<std::uint32_t>(f->recordSize), 3);
                putLe(out, static_cast<std::uint32_t>(f->maxRecords), 3);
                putLe(out, static_cast<std::uint32_t>(f->records.size()), 3);
            }
            return status(kOk, out);
        }
        case 0x5F: {  // change file settings
            if (!need(4)) return status(kLength);
            File* f = file(d, err);
            if (f == nullptr) return err;
            // The lowest nibble of the current rights governs this change, so the value kNever
            // there freezes the settings for good.
            if (!mayAccess(f->rights, 0)) return status(kPermission);
            f->comm = d[1];
            f->rights = static_cast<std::uint16_t>(le(d, 2, 2));
            save();
            return status(kOk);
        }
        case 0xCD:
        case 0xCB:
        case 0xCC:
        case 0xC1:
        case 0xC0: {  // create a file
            // All kinds begin with number, communication byte and rights (4 bytes). Data files add
            // a 3-byte size (7), record files two 3-byte numbers (10), and value files three
            // 4-byte amounts and a flag (17).
            const std::size_t len = ins == 0xCC ? 17 : (ins == 0xC1 || ins == 0xC0) ? 10 : 7;
            if (!need(len)) return status(kLength);
            if (!creating) return status(kPermission);
            if (d[0] >= kMaxFiles) return status(kParameter);
            if (a->files.count(d[0]) != 0) return status(kDuplicate);
            File f;
            f.comm = d[1];
            f.rights = static_cast<std::uint16_t>(le(d, 2, 2));
            if (ins == 0xCD || ins == 0xCB) {
                f.type = ins == 0xCD ? FileType::kStd : FileType::kBackup;
                f.data.assign(le(d, 4, 3), 0);
                f.pending = f.data;
            } else if (ins == 0xCC) {
                f.type = FileType::kValue;
                f.lower = static_cast<std::int32_t>(le(d, 4, 4));
                f.upper = static_cast<std::int32_t>(le(d, 8, 4));
                f.value = f.pendingValue = static_cast<std::int32_t>(le(d, 12, 4));
                f.limitedCreditEnabled = d[16] != 0;
                if (f.lower > f.upper || f.value < f.lower || f.value > f.upper) return status(kBoundary);
            } else {
                f.type = ins == 0xC1 ? FileType::kLinear : FileType::kCyclic;
                f.recordSize = le(d, 4, 3);
                f.maxRecords = le(d, 7, 3);
                // A cyclic file needs at least 2 records because commit keeps one less than the
                // maximum; with 1 it would have no regular place for a record.
                if (f.recordSize == 0 || f.maxRecords < (ins == 0xC0 ? 2u : 1u)) return status(kParameter);
            }
            // The new file is not in the map yet, so freeMemory counts only the existing ones.
            // Nothing has been stored if this fails.
            if (allocation(f) > freeMemory()) return status(kOutOfMemory);
            a->files[d[0]] = f;
            save();
            return status(kOk);
        }
        case 0xDF:  // delete file
            if (!need(1)) return status(kLength);
            if (!creating) return status(kPermission);
            if (a->files.erase(d[0]) == 0) return status(kFileNotFound);
            save();
            return status(kOk);
        case 0xBD: {  // read data: file, offset, length (0: to the end)
            if (!need(7)) return status(kLength);
            File* f = file(d, err);
            if (f == nullptr) return err;
            if (f->type != FileType::kStd && f->type != FileType::kBackup) return status(kParameter);
            if (!mayRead(*f)) return status(kPermission);
            std::size_t off = le(d, 1, 3), len = le(d, 4, 3);
            // A backup file shows its committed data only.
            if (off > f->data.size() || (len != 0 && len > f->data.size() - off)) return status(kBoundary);
            if (len == 0) len = f->data.size() - off;
            return status(
                kOk, Bytes(f->data.begin() + static_cast<long>(off), f->data.begin() + static_cast<long>(off + len)));
        }
        case 0x3D:    // write data
        case 0x3B: {  // write record
            // The frame must carry exactly as many bytes as its length field says, so the copies
            // below can rely on len matching data.
            if (n < 7 || n != 7 + le(d, 4, 3)) return status(kLength);
            File* f = file(d, err);
            if (f == nullptr) return err;
            if (!mayWrite(*f)) return status(kPermission);
            std::size_t off = le(d, 1, 3), len = le(d, 4, 3);
            Bytes data(d.begin() + 7, d.end());
            if (ins == 0x3D) {
                if (f->type != FileType::kStd && f->type != FileType::kBackup) return status(kParameter);
                if (off > f->data.size() || len > f->data.size() - off) return status(kBoundary);
                // Standard files change and are saved at once. Backup files collect writes in
                // pending, invisible to reads until commit.
                Bytes& target = f->type == FileType::kStd ? f->data : f->pending;
                std::copy(data.begin(), data.end(), target.begin() + static_cast<long>(off));
                if (f->type == FileType::kStd) save();
                return status(kOk);
            }
            if (f->type != FileType::kLinear && f->type != FileType::kCyclic) return status(kParameter);
            if (off > f->recordSize || len > f->recordSize - off) return status(kBoundary);
            // The first write of a transaction opens a zero-filled record and later writes patch
            // the same one, so a commit adds at most one record per file. A full linear file
            // refuses it, unless a pending clear makes the kept count 0; a cyclic file makes room
            // at commit.
            if (f->newRecords.empty()) {
                std::size_t kept = f->clearPending ? 0 : f->records.size();
                if (f->type == FileType::kLinear && kept >= f->maxRecords) return status(kBoundary);
                f->newRecords.push_back(Bytes(f->recordSize, 0));
            }
            std::copy(data.begin(), data.end(), f->newRecords.back().begin() + static_cast<long>(off));
            return status(kOk);
        }
        case 0xBB: {  // read records: file, first (0: newest), count (0: all)
            if (!need(7)) return status(kLength);
            File* f = file(d, err);
            if (f == nullptr) return err;
            if (f->type != FileType::kLinear && f->type != FileType::kCyclic) return status(kParameter);
            if (!mayRead(*f)) return status(kPermission);
            // Record 0 is the newest; count records go from the oldest of them to the newest.
            std::size_t first = le(d, 1, 3), count = le(d, 4, 3), have = f->records.size();
            if (have == 0 || first >= have) return status(kBoundary);
            if (count == 0) count = have - first;
            if (count > have - first) return status(kBoundary);
            Bytes out;
            for (std::size_t i = 0; i < count; ++i) {
                // Records are stored oldest first. With 5 stored, first 1 and count 2, the indexes
                // are 2 and then 3; index 4, the newest, is the one skipped.
                const Bytes& r = f->records[have - 1 - first - (count - 1) + i];
                out.insert(out.end(), r.begin(), r.end());
            }
            return status(kOk, out);
        }
        case 0xEB: {  // clear record file
            if (!need(1)) return status(kLength);
            File* f = file(d, err);
            if (f == nullptr) return err;
            if (f->type != FileType::kLinear && f->type != FileType::kCyclic) return status(kParameter);
            if (!mayAccess(f->rights, 4)) return status(kPermission);
            // Takes effect at commit; until then reads still see the old records. A record begun
            // earlier in this transaction is discarded, while one written afterwards is kept.
            f->clearPending = true;
            f->newRecords.clear();
            return status(kOk);
        }
        case 0x6C:    // get value
        case 0x0C:    // credit
        case 0xDC:    // debit
        case 0x1C: {  // limited credit
            if (!need(ins == 0x6C ? 1 : 5)) return status(kLength);
            File* f = file(d, err);
            if (f == nullptr) return err;
            if (f->type != FileType::kValue) return status(kParameter);
            if (ins == 0x6C) {
                // Any of the read, write or read-write rights is enough. The answer is the
                // committed value, without credits or debits still pending.
                if (!mayRead(*f) && !mayAccess(f->rights, 8)) return status(kPermission);
                Bytes out;
                putLe(out, static_cast<std::uint32_t>(f->value), 4);
                return status(kOk, out);
            }
            auto amount = static_cast<std::int32_t>(le(d, 1, 4));
            if (amount < 0) return status(kParameter);
            // Credit needs the read-write right, debit accepts any of the three, and limited
            // credit needs write or read-write plus the file's flag.
            bool allowed = ins == 0x0C   ? mayAccess(f->rights, 4)
                           : ins == 0xDC ? (mayRead(*f) || mayAccess(f->rights, 8))
                                         : (f->limitedCreditEnabled && mayWrite(*f));
            if (!allowed) return status(kPermission);
            // Works on the pending value, so operations in one transaction add up: from 100 with
            // lower limit 0, a debit of 60 leaves 40, and a further debit of 50 is refused and
            // leaves 40. The 64-bit sum cannot overflow before the limits are tested.
            std::int64_t next = static_cast<std::int64_t>(f->pendingValue) + (ins == 0xDC ? -amount : amount);
            if (next < f->lower || next > f->upper) return status(kBoundary);
            f->pendingValue = static_cast<std::int32_t>(next);
            f->valueTouched = true;
            return status(kOk);
        }
        case 0xC7:  // commit
            commit();
            return status(kOk);
        case 0xA7:  // abort
            dropPending();
            return status(kOk);
        default:
            return status(kIllegalCommand);
    }
}

// ---- the memory image -------------------------------------------------------------------------
// Applications in order: AID (3), settings, key type, keys (count, then length, bytes, version
// each), files (count, then number, type, comm, rights, sizes, data or records).

namespace {
// The 3-byte length matches the 24-bit sizes used when files are created.
void putBlob(Bytes& out, const Bytes& b) {
    putLe(out, static_cast<std::uint32_t>(b.size()), 3);
    out.insert(out.end(), b.begin(), b.end());
}

// Cursor over an image with a sticky failure flag: after one short read, num returns 0 and blob
// returns nothing, so the caller may check ok once at the end. at never passes the end of the
// input, which keeps the size subtraction from wrapping. The image is held by reference and must
// outlive the Reader.
struct Reader {
    const Bytes& in;
    std::size_t at = 0;
    bool ok = true;
    std::uint32_t num(std::size_t n) {
        if (!ok || in.size() - at < n) {
            ok = false;
            return 0;
        }
        std::uint32_t v = le(in, at, n);
        at += n;
        return v;
    }
    Bytes blob() {
        std::size_t n = num(3);
        if (!ok || in.size() - at < n) {
            ok = false;
            return {};
        }
        Bytes b(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + n));
        at += n;
        return b;
    }
};
}  // namespace

// Only committed state is written; pending writes, the session and the selection are left out.
// Every file stores all fields whatever its type, so restore must read exactly this order and
// these widths.
Bytes DesfireCard::image() const {
    Bytes out;
    putLe(out, static_cast<std::uint32_t>(apps_.size()), 1);
    for (const auto& [aid, a] : apps_) {
        putLe(out, aid, 3);
        out.push_back(a.settings);
        out.push_back(static_cast<std::uint8_t>(a.keyType));
        out.push_back(static_cast<std::uint8_t>(a.keys.size()));
        for (const Key& k : a.keys) {
            putBlob(out, k.key);
            out.push_back(k.version);
        }
        out.push_back(static_cast<std::uint8_t>(a.files.size()));
        for (const auto& [no, f] : a.files) {
            out.push_back(no);
            out.push_back(static_cast<std::uint8_t>(f.type));
            out.push_back(f.comm);
            putLe(out, f.rights, 2);
            putBlob(out, f.data);
            putLe(out, static_cast<std::uint32_t>(f.lower), 4);
            putLe(out, static_cast<std::uint32_t>(f.upper), 4);
            putLe(out, static_cast<std::uint32_t>(f.value), 4);
            out.push_back(f.limitedCreditEnabled ? 1 : 0);
            putLe(out, static_cast<std::uint32_t>(f.recordSize), 3);
            putLe(out, static_cast<std::uint32_t>(f.maxRecords), 3);
            putLe(out, static_cast<std::uint32_t>(f.records.size()), 3);
            for (const Bytes& r : f.records) putBlob(out, r);
        }
    }
    return out;
}

// Rebuilds the card from an image made by image(). Everything is parsed into a local map, so a
// false result leaves the present card as it was.
bool DesfireCard::restore(const Bytes& image) {
    Reader r{image};
    std::map<std::uint32_t, Application> apps;
    std::size_t count = r.num(1);
    // Each loop also tests r.ok, so a truncated image stops it early instead of running through a
    // bogus count.
    for (std::size_t i = 0; i < count && r.ok; ++i) {
        std::uint32_t aid = r.num(3);
        Application a;
        a.settings = static_cast<std::uint8_t>(r.num(1));
        a.keyType = static_cast<KeyType>(r.num(1));
        std::size_t keys = r.num(1);
        for (std::size_t k = 0; k < keys && r.ok; ++k) {
            Key key;
            key.key = r.blob();
            key.version = static_cast<std::uint8_t>(r.num(1));
            a.keys.push_back(key);
        }
        std::size_t files = r.num(1);
        for (std::size_t k = 0; k < files && r.ok; ++k) {
            std::uint8_t no = static_cast<std::uint8_t>(r.num(1));
            File f;
            f.type = static_cast<FileType>(r.num(1));
            f.comm = static_cast<std::uint8_t>(r.num(1));
            f.rights = static_cast<std::uint16_t>(r.num(2));
            // Both copies start equal, as at creation, so the restored card has no open
            // transaction and a commit without writes changes nothing.
            f.data = f.pending = r.blob();
            f.lower = static_cast<std::int32_t>(r.num(4));
            f.upper = static_cast<std::int32_t>(r.num(4));
            f.value = f.pendingValue = static_cast<std::int32_t>(r.num(4));
            f.limitedCreditEnabled = r.num(1) != 0;
            f.recordSize = r.num(3);
            f.maxRecords = r.num(3);
            std::size_t records = r.num(3);
            for (std::size_t j = 0; j < records && r.ok; ++j) f.records.push_back(r.blob());
            a.files[no] = f;
        }
        apps[aid] = a;
    }
    // Bytes left over count as an error just like missing ones, and AID 0 must be present because
    // the card-level commands use it without a check.
    if (!r.ok || r.at != image.size() || apps.count(0) == 0) return false;
    apps_ = apps;
    selected_ = 0;
    dropSession();
    return true;
}

}  // namespace simcards
