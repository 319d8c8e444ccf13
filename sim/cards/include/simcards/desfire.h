// DESFire EV1/EV2: the card master application and applications with their keys (DES/2K3DES,
// 3K3DES, AES), key settings and versions; standard, backup, value, linear and cyclic record
// files with commit and abort; free memory, version and a 7-byte UID. It speaks native DESFire
// frames (command byte and data in; status byte and data out) and runs the authentications for
// real with OpenSSL, so a wrong key fails as it does on a card.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>

#include "simcards/profiles.h"

namespace simcards {

namespace desfire {
// Card status bytes.
inline constexpr std::uint8_t kOk = 0x00, kNoChanges = 0x0C, kOutOfMemory = 0x0E, kIllegalCommand = 0x1C,
                              kIntegrity = 0x1E, kNoSuchKey = 0x40, kLength = 0x7E, kPermission = 0x9D,
                              kParameter = 0x9E, kAppNotFound = 0xA0, kAuthError = 0xAE, kMore = 0xAF, kBoundary = 0xBE,
                              kDuplicate = 0xDE, kFileNotFound = 0xF0;

enum class Cipher { kTdes, kAes };  // DES, 2K3DES and 3K3DES all run as triple DES

// Block operations for the authentications (OpenSSL). Keys of 8, 16 or 24 bytes for kTdes.
Bytes encrypt(Cipher c, const Bytes& key, const Bytes& iv, const Bytes& data);  // CBC
Bytes decrypt(Cipher c, const Bytes& key, const Bytes& iv, const Bytes& data);  // CBC
Bytes rotl(const Bytes& b);                                                     // one byte to the left
Bytes randomBytes(std::size_t n);
// Session key from the two randoms, by the kind of the card key.
Bytes sessionKey(Cipher c, const Bytes& key, const Bytes& rndA, const Bytes& rndB);
}  // namespace desfire

class DesfireCard : public Card, public Persistent {
public:
    enum class KeyType : std::uint8_t { kDes = 0, k3k = 1, kAes = 2 };
    enum class FileType : std::uint8_t { kStd = 0, kBackup = 1, kValue = 2, kLinear = 3, kCyclic = 4 };

    struct Key {
        Bytes key;
        std::uint8_t version = 0;
    };
    struct File {
        FileType type = FileType::kStd;
        std::uint8_t comm = 0;
        std::uint16_t rights = 0xEEEE;  // read, write, read-write, change: one nibble each
        Bytes data, pending;            // backup files write into pending until commit
        std::int32_t lower = 0, upper = 0, value = 0, pendingValue = 0;
        bool limitedCreditEnabled = false, valueTouched = false;
        std::size_t recordSize = 0, maxRecords = 0;
        std::deque<Bytes> records;
        std::vector<Bytes> newRecords;  // written, not yet committed
        bool clearPending = false;
    };
    struct Application {
        std::uint8_t settings = 0x0F;
        KeyType keyType = KeyType::kDes;
        std::vector<Key> keys;
        std::map<std::uint8_t, File> files;
    };

    explicit DesfireCard(const Profile& p);

    Bytes reset() override { return ats; }
    Bytes transmit(const Bytes& frame) override;
    void removed() override;
    RfIdentity rf() const override { return identity; }
    Bytes image() const override;
    bool restore(const Bytes& image) override;

    // Source of RndB (and the EV2 transaction identifier); OS randomness unless a test sets it.
    std::function<Bytes(std::size_t)> random = desfire::randomBytes;
    // The session key of the last successful authentication; empty when not authenticated.
    const Bytes& sessionKey() const { return sessionKey_; }
    // Communication setting of a file of the selected application, -1 when it has none.
    int fileComm(std::uint8_t file) const;
    std::size_t freeMemory() const;

    RfIdentity identity;
    Bytes ats = hex("06 75 77 81 02 80");
    Bytes version;
    int ev = 1;

private:
    Bytes authenticateStep(const Bytes& frame);
    Bytes command(std::uint8_t ins, const Bytes& d);
    Application* app();
    const Application* app() const;
    File* file(const Bytes& d, Bytes& err);
    bool authenticatedWith(std::uint8_t keyNuber) const;
    bool mayAccess(std::uint16_t rights, int nibbleShift) const;
    bool masterAuthenticated() const { return authKey_ == 0; }
    void dropSession();
    void dropPending();
    void commit();
    std::size_t allocation(const File& f) const;

    std::map<std::uint32_t, Application> apps_;  // AID 0 is the card master application
    std::uint32_t selected_ = 0;
    int authKey_ = -1;
    Bytes sessionKey_;
    bool ev2Session_ = false;
    std::size_t memory_ = 7936;

    struct Pending {  // an authentication between its two steps
        std::uint8_t ins = 0;
        std::uint8_t keyNo = 0;
        Bytes rndB, iv;
        Bytes pcdCaps;
    } auth_;
};

// The reader side the SP keeps: where its RndA comes from.
struct DesfireReader {
    std::function<Bytes(std::size_t)> random = desfire::randomBytes;
};

}  // namespace simcards
