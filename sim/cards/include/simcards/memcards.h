// Synchronous memory cards of the contact slots: AT24Cxx by size, AT88SC102, AT88SC153,
// AT88SC1604, AT88SC1608, SLE4428 and SLE4442. Each holds a memory image, protection bits,
// security codes whose retry counters lock the card, fuses and zones, and answers the SP's
// memory-card commands (their number within class 0x01, the request after the slot byte).
#pragma once
#include <cstdint>

#include "simcards/profiles.h"
#include "simcards/status.h"

namespace simcards {

class MemoryCard : public Card, public Persistent {
public:
    Bytes reset() override;
    Bytes transmit(const Bytes&) override { return {}; }
    Bytes image() const override;
    bool restore(const Bytes& image) override;

    // One command; false when the card kind has no command of that number.
    virtual bool command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) = 0;

    const Bytes& memory() const { return mem_; }
    std::uint8_t triesLeft(std::size_t code) const { return tries_[code]; }

protected:
    // A security code with its tries; the value comes from the profile key or the fallback.
    void addCode(const Profile& p, const char* key, const Bytes& fallback, std::uint8_t tries);
    CardStatus verify(std::size_t code, const Bytes& value);
    CardStatus changeCode(std::size_t code, const Bytes& value);
    bool verified(std::size_t code) const { return verified_[code]; }
    bool inside(std::size_t addr, std::size_t len, std::size_t size) const {
        return addr <= size && len <= size - addr;
    }
    CardStatus readInto(std::size_t addr, std::size_t len, Bytes& out) const;
    CardStatus writeFrom(std::size_t addr, const Bytes& data, bool needProtectBit);
    // The tries left as the counter bits cards show: 3 tries 0x07, 2 0x03 ...
    std::uint8_t counterBits(std::size_t code) const { return static_cast<std::uint8_t>((1u << tries_[code]) - 1u); }

    Bytes mem_;
    Bytes protect_;  // one byte per protected address: 1 still writable, 0 protected
    Bytes fuses_;    // 1 intact, 0 blown
    std::vector<Bytes> codes_;
    Bytes tries_, maxTries_;
    std::vector<bool> verified_;
};

// AT24Cxx: size bytes of EEPROM, two-byte addresses, no protection.
class At24Card : public MemoryCard {
public:
    explicit At24Card(const Profile& p);
    bool command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) override;
};

// SLE4442: 256 bytes, the first 32 protectable once; a 3-byte code with 3 tries.
class Sle4442Card : public MemoryCard {
public:
    explicit Sle4442Card(const Profile& p);
    bool command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) override;
};

// SLE4428: 1024 bytes, each protectable; a 2-byte code with 8 tries.
class Sle4428Card : public MemoryCard {
public:
    explicit Sle4428Card(const Profile& p);
    bool command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) override;
};

// AT88SC102: two application zones (bytes 32..95 and 96..159 of 200), the security code
// (2 bytes, 4 tries) and the zones' erase keys (6 and 4 bytes); personalisation and a fuse.
class At88sc102Card : public MemoryCard {
public:
    static constexpr std::size_t kZone1 = 32, kZone2 = 96, kZoneLen = 64;
    explicit At88sc102Card(const Profile& p);
    bool command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) override;
};

// AT88SC153 (3 zones of 64 bytes) and AT88SC1608 (8 zones of 256): a 3-byte password per zone
// with 4 tries, three fuses blown in order, and the authentication (its cryptogram stands in
// as the challenge XOR the card's 8-byte secret).
class At88scZoneCard : public MemoryCard {
public:
    At88scZoneCard(const Profile& p, std::uint8_t base, std::size_t zones, std::size_t zoneSize);
    bool command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) override;
    Bytes secret;
    bool authenticated = false;

private:
    std::uint8_t base_;  // command number of Init
    std::size_t zones_, zoneSize_;
    Bytes challenge_;
};

// AT88SC1604: 2048 bytes in four application zones of 512, a 2-byte code for the card (zone 0)
// and each application zone (8 tries each); writes and erases need the zone's code or the card's.
class At88sc1604Card : public MemoryCard {
public:
    static constexpr std::size_t kZoneSize = 512, kZones = 4;
    explicit At88sc1604Card(const Profile& p);
    bool command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) override;
};

}  // namespace simcards
