// Contactless memory cards: Mifare Classic 1K/4K, Mifare Plus (security levels 0, 1 and 3) and
// NTAG213/215/216. The SP calls their operations directly; each answers a card status.
#pragma once
#include <cstdint>

#include "simcards/profiles.h"
#include "simcards/readers.h"
#include "simcards/status.h"

namespace simcards {

class MifareClassicCard : public Card, public Persistent {
public:
    static constexpr std::size_t kBlock = 16;
    explicit MifareClassicCard(const Profile& p);

    Bytes reset() override { return {}; }
    Bytes transmit(const Bytes&) override { return {}; }
    void removed() override { deauthenticate(); }
    RfIdentity rf() const override { return identity; }
    Bytes image() const override { return blocks_; }
    bool restore(const Bytes& image) override;

    std::size_t blockCount() const { return blocks_.size() / kBlock; }
    std::size_t sectorOf(std::size_t block) const;
    std::size_t trailerOf(std::size_t sector) const;
    // Key type: 'A' or 'B'.
    CardStatus authenticate(char keyType, std::size_t block, const Bytes& key);
    CardStatus read(std::size_t block, Bytes& out) const;
    CardStatus write(std::size_t block, const Bytes& data);
    // Operations: 0xC1 increment, 0xC0 decrement, 0xC2 restore; the result is transferred back.
    CardStatus value(std::size_t block, std::uint8_t operation, std::int32_t v);
    CardStatus readValue(std::size_t block, std::int32_t& out) const;
    CardStatus changeKey(std::size_t sector, char keyType, const Bytes& key);
    void deauthenticate() { authSector_ = -1; }

    RfIdentity identity;

protected:
    enum Right { kRead, kWrite, kIncrement, kDecrement };
    bool allowed(std::size_t block, Right r) const;
    bool authenticated(std::size_t block) const {
        return authSector_ >= 0 && static_cast<std::size_t>(authSector_) == sectorOf(block);
    }
    std::uint8_t* at(std::size_t block) { return blocks_.data() + block * kBlock; }
    const std::uint8_t* at(std::size_t block) const { return blocks_.data() + block * kBlock; }
    Bytes blocks_;
    long authSector_ = -1;
    char authKey_ = 0;
};

// Level 0: personalisation and commit; level 1: the Classic commands; level 3: AES first
// authentication by key number and the level-3 reads and writes of the authenticated sector.
class MifarePlusCard : public MifareClassicCard {
public:
    explicit MifarePlusCard(const Profile& p);
    int level = 0;
    std::set<std::uint16_t> personalised;

    CardStatus writePerso(std::uint16_t number);
    CardStatus commitPerso();
    CardStatus switchLevel(int target, const Bytes& key);
    CardStatus firstAuthenticate(std::uint16_t keyNo, const Bytes& key);
    CardStatus l3Read(std::uint16_t block, std::size_t count, Bytes& out) const;
    CardStatus l3Write(std::uint16_t block, const Bytes& data);
    Bytes image() const override;
    bool restore(const Bytes& image) override;

private:
    Bytes switchKey_;
    std::map<std::uint16_t, Bytes> aesKeys_;  // 0x4000 + 2 x sector (key A), + 1 (key B)
    Bytes defaultAes_;
};

class NtagCard : public Card, public Persistent {
public:
    static constexpr std::size_t kPage = 4;
    explicit NtagCard(const Profile& p);

    Bytes reset() override { return {}; }
    Bytes transmit(const Bytes&) override { return {}; }
    void removed() override { authenticated_ = false; }
    RfIdentity rf() const override { return identity; }
    Bytes image() const override;
    bool restore(const Bytes& image) override;

    Bytes version;
    RfIdentity identity;
    std::size_t pageCount() const { return pages_.size() / kPage; }
    CardStatus fastRead(std::size_t start, std::size_t end, Bytes& out);
    CardStatus write(std::size_t page, const Bytes& data);
    CardStatus authenticate(const Bytes& pwd);
    // AUTH0 (first protected page) and ACCESS (bit 7: reads protected too; bit 4: counter on).
    CardStatus protect(std::uint8_t auth0, std::uint8_t access);
    CardStatus changePassword(const Bytes& pwd);
    std::uint32_t counter = 0;

private:
    std::size_t cfg0() const { return pageCount() - 4; }
    std::uint8_t auth0() const { return pages_[cfg0() * kPage + 3]; }
    std::uint8_t access() const { return pages_[(cfg0() + 1) * kPage]; }
    bool guarded(std::size_t page, bool write) const;
    Bytes pages_;
    Bytes pwd_;
    bool authenticated_ = false;
};

}  // namespace simcards
