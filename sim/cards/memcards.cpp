// The synchronous memory cards: memory, protection, codes with their tries, fuses and zones.
#include "simcards/memcards.h"

#include <algorithm>

namespace simcards {
namespace {

// Models several synchronous memory cards on one common store of memory, protection bytes, fuses
// and numbered codes with their tries. Each constructor sizes that store from a profile row. A
// command method picks the action by number, checks the request's length before decoding it, and
// hands most of the work to the shared read, write and verify steps, which save what they change.
// It returns true for a number it handles, with the outcome in st and data in out, and false for
// any other.
std::size_t be16(const Bytes& b, std::size_t at) { return (static_cast<std::size_t>(b[at]) << 8) | b[at + 1]; }

// Does no range check of its own, so callers first establish that from + n lies inside b.
Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

void putBlock(Bytes& out, const Bytes& b) {
    // The length goes high byte first, as be16 reads it back: a 256-byte memory starts with 01 00.
    // Two bytes limit a block to 65535.
    out.push_back(static_cast<std::uint8_t>(b.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
}

// A request of exactly n bytes, else kBadParameter in st.
bool sized(const Bytes& in, std::size_t n, CardStatus& st) {
    if (in.size() == n) return true;
    st = CardStatus::kBadParameter;
    return false;
}

}  // namespace

// ---- the common part ----------------------------------------------------------------------------

Bytes MemoryCard::reset() {
    // Only the presented codes are forgotten. Memory, fuses and used tries stay, so a reset does
    // not give tries back.
    std::fill(verified_.begin(), verified_.end(), false);
    return hex("A2 13 10 91");  // the synchronous cards' answer to reset
}

// The order of calls fixes each code's index and its place in the image. The fallback also sets
// the code's length, and a profile value of another length is ignored. The starting tries come
// from the key with "tries" appended and are capped: with a maximum of 3, psctries=1 gives 1 and
// psctries=9 gives 3.
void MemoryCard::addCode(const Profile& p, const char* key, const Bytes& fallback, std::uint8_t tries) {
    Bytes v = p.bytes(key, fallback);
    codes_.push_back(v.size() == fallback.size() ? v : fallback);
    maxTries_.push_back(tries);
    tries_.push_back(static_cast<std::uint8_t>(std::min<long>(p.number(std::string(key) + "tries", tries), tries)));
    verified_.push_back(false);
}

// A code with no tries left refuses even the right value. Otherwise a match refills the counter,
// while a mismatch costs one try and cancels an earlier success. With 3 tries, two wrong values
// answer kAuthFailed and the third kLocked. A value of the wrong length counts as a mismatch.
CardStatus MemoryCard::verify(std::size_t code, const Bytes& value) {
    if (tries_[code] == 0) return CardStatus::kLocked;
    if (value == codes_[code]) {
        tries_[code] = maxTries_[code];
        verified_[code] = true;
        save();
        return CardStatus::kOk;
    }
    verified_[code] = false;
    --tries_[code];
    // Saved before the answer goes out, so that a used try survives a restart of the simulator.
    save();
    return tries_[code] == 0 ? CardStatus::kLocked : CardStatus::kAuthFailed;
}

CardStatus MemoryCard::changeCode(std::size_t code, const Bytes& value) {
    if (!verified_[code]) return CardStatus::kNotAuthenticated;
    // The length must stay the same because restore compares each stored code's size with the
    // card's own.
    if (value.size() != codes_[code].size()) return CardStatus::kBadParameter;
    codes_[code] = value;
    save();
    return CardStatus::kOk;
}

// On a range error out keeps its previous contents.
CardStatus MemoryCard::readInto(std::size_t addr, std::size_t len, Bytes& out) const {
    if (!inside(addr, len, mem_.size())) return CardStatus::kOutOfRange;
    out = slice(mem_, addr, len);
    return CardStatus::kOk;
}

CardStatus MemoryCard::writeFrom(std::size_t addr, const Bytes& data, bool needProtectBit) {
    if (!inside(addr, data.size(), mem_.size())) return CardStatus::kOutOfRange;
    if (needProtectBit) {
        // The whole range is checked before anything is copied, so a denied write changes no byte.
        // A protected byte, marked 0, may be written with the value it already holds. Addresses
        // past the end of protect_ are free: with 32 protection bytes, a 4-byte write at 30 checks
        // only 30 and 31.
        for (std::size_t i = 0; i < data.size(); ++i) {
            std::size_t a = addr + i;
            if (a < protect_.size() && protect_[a] == 0 && mem_[a] != data[i]) return CardStatus::kDenied;
        }
    }
    std::copy(data.begin(), data.end(), mem_.begin() + static_cast<long>(addr));
    save();
    return CardStatus::kOk;
}

// Memory, protection, fuses, tries and codes, each with a 2-byte length.
Bytes MemoryCard::image() const {
    // The presented-code flags are left out, so a loaded card does not start with a code already
    // accepted. The order of the blocks must match the list in restore.
    Bytes out;
    putBlock(out, mem_);
    putBlock(out, protect_);
    putBlock(out, fuses_);
    putBlock(out, tries_);
    for (const Bytes& c : codes_) putBlock(out, c);
    return out;
}

bool MemoryCard::restore(const Bytes& image) {
    std::vector<Bytes*> parts = {&mem_, &protect_, &fuses_, &tries_};
    for (Bytes& c : codes_) parts.push_back(&c);
    std::vector<Bytes> read;
    std::size_t at = 0;
    for (Bytes* p : parts) {
        // at never passes the end of the image, which keeps this unsigned subtraction from
        // wrapping.
        if (image.size() - at < 2) return false;
        std::size_t n = be16(image, at);
        at += 2;
        // Each block must have the size this card already uses, so an image of a card with another
        // memory size is refused.
        if (n != p->size() || image.size() - at < n) return false;
        read.push_back(slice(image, at, n));
        at += n;
    }
    if (at != image.size()) return false;
    // Assignment waits until every block has been read and no bytes are left over; a bad image
    // therefore leaves the card as it was.
    for (std::size_t i = 0; i < parts.size(); ++i) *parts[i] = read[i];
    return true;
}

// ---- AT24Cxx ------------------------------------------------------------------------------------

At24Card::At24Card(const Profile& p) { mem_.assign(static_cast<std::size_t>(p.number("size", 256)), 0xFF); }

bool At24Card::command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) {
    st = CardStatus::kOk;
    switch (num) {
        case 0x3A:
            return true;
        case 0x3B:  // type, address, length
            if (sized(in, 5, st)) st = readInto(be16(in, 1), be16(in, 3), out);
            return true;
        case 0x3C:  // type, address, length, data
            // The length field sits at bytes 3 and 4, so the minimum size is tested before be16
            // reads it. A write of two bytes has a request of 5 + 2 = 7. That first test does not
            // set st, hence the assignment below.
            if (in.size() < 5 || !sized(in, 5 + be16(in, 3), st)) {
                st = CardStatus::kBadParameter;
                return true;
            }
            st = writeFrom(be16(in, 1), slice(in, 5, be16(in, 3)), false);
            return true;
        default:
            return false;
    }
}

// ---- SLE4442 ------------------------------------------------------------------------------------

Sle4442Card::Sle4442Card(const Profile& p) {
    mem_.assign(256, 0xFF);
    Bytes head = p.bytes("atr", hex("A2 13 10 91"));
    // The row's bytes replace the start of the memory, so they must not exceed its 256 bytes.
    std::copy(head.begin(), head.end(), mem_.begin());
    // One byte for each of the first 32 addresses, where 1 means still writable; the other 224
    // addresses have no protection.
    protect_.assign(32, 1);
    addCode(p, "psc", hex("FF FF FF"), 3);
}

bool Sle4442Card::command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) {
    st = CardStatus::kOk;
    switch (num) {
        case 0x20:
            return true;
        case 0x21:
            if (sized(in, 3, st)) st = verify(0, in);
            return true;
        case 0x22:
            if (sized(in, 2, st)) st = readInto(in[0], in[1], out);
            return true;
        case 0x23:
        case 0x25:  // write, and write protecting
            if (in.size() < 2 || !sized(in, 2u + in[1], st)) {
                st = CardStatus::kBadParameter;
                return true;
            }
            // Both commands need the code presented since the last reset, and this is tested
            // before the address, so a bad range without the code answers kNotAuthenticated.
            if (!verified(0)) {
                st = CardStatus::kNotAuthenticated;
            } else if (num == 0x23) {
                st = writeFrom(in[0], slice(in, 2, in[1]), true);
            } else if (!inside(in[0], in[1], protect_.size())) {
                st = CardStatus::kOutOfRange;
            } else if (!std::equal(in.begin() + 2, in.end(), mem_.begin() + in[0])) {
                st = CardStatus::kBadParameter;  // protection is set by confirming the bytes held
            } else {
                // The memory itself is not written. No command sets these bytes back to 1, so
                // protecting is permanent for the card.
                std::fill_n(protect_.begin() + in[0], in[1], 0);
                save();
            }
            return true;
        case 0x24:
            out = protect_;
            return true;
        case 0x26:
            if (sized(in, 3, st)) st = changeCode(0, in);
            return true;
        case 0x27: {  // the counter, then the code once it was presented
            out = {counterBits(0)};
            // Before the code is presented, zeros stand in its place, so the answer keeps its
            // length of 1 + 3 bytes.
            Bytes shown = verified(0) ? codes_[0] : Bytes(3, 0);
            out.insert(out.end(), shown.begin(), shown.end());
            return true;
        }
        default:
            return false;
    }
}

// ---- SLE4428 ------------------------------------------------------------------------------------

Sle4428Card::Sle4428Card(const Profile& p) {
    mem_.assign(1024, 0xFF);
    // Unlike the SLE4442, this card has a protection byte for every address.
    protect_.assign(1024, 1);
    addCode(p, "psc", hex("FF FF"), 8);
}

bool Sle4428Card::command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) {
    st = CardStatus::kOk;
    switch (num) {
        case 0x30:
            return true;
        case 0x31:
            if (sized(in, 2, st)) st = verify(0, in);
            return true;
        case 0x32:
        case 0x34:  // data, or one protection byte per address
            if (!sized(in, 4, st)) return true;
            st = readInto(be16(in, 0), be16(in, 2), out);
            // readInto has already checked the range against the memory, and protect_ is just as
            // long, so the slice fits. The memory bytes it read are replaced.
            if (st == CardStatus::kOk && num == 0x34) out = slice(protect_, be16(in, 0), be16(in, 2));
            return true;
        case 0x33:
        case 0x35:
            // Address and length take four bytes, and the request must be exactly that plus the
            // data: three data bytes make 7.
            if (in.size() < 4 || !sized(in, 4 + be16(in, 2), st)) {
                st = CardStatus::kBadParameter;
                return true;
            }
            if (!verified(0)) {
                st = CardStatus::kNotAuthenticated;
                return true;
            }
            st = writeFrom(be16(in, 0), slice(in, 4, be16(in, 2)), true);
            // Here 0x35 writes the data and then protects it, where the SLE4442 only confirms
            // bytes already held. If writeFrom refuses, no protection byte changes.
            if (st == CardStatus::kOk && num == 0x35) {
                std::fill_n(protect_.begin() + static_cast<long>(be16(in, 0)), be16(in, 2), 0);
                save();
            }
            return true;
        case 0x36:
            if (sized(in, 2, st)) st = changeCode(0, in);
            return true;
        case 0x37: {
            out = {counterBits(0)};
            Bytes shown = verified(0) ? codes_[0] : Bytes(2, 0);
            out.insert(out.end(), shown.begin(), shown.end());
            return true;
        }
        default:
            return false;
    }
}

// ---- AT88SC102 ----------------------------------------------------------------------------------

At88sc102Card::At88sc102Card(const Profile& p) {
    mem_.assign(200, 0xFF);
    fuses_ = {1, 0};  // the fuse, and the personalisation byte
    // Code 0 is the security code, 1 and 2 the erase keys of the two zones; the commands below
    // rely on these numbers.
    addCode(p, "sc", hex("F0 F0"), 4);
    addCode(p, "ez1", hex("FF FF FF FF FF FF"), 4);
    addCode(p, "ez2", hex("FF FF FF FF"), 4);
}

bool At88sc102Card::command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) {
    st = CardStatus::kOk;
    auto eraseZone = [&](std::size_t code, std::size_t from, const Bytes& key) {
        // The key is presented like any code, so a wrong one costs a try and leaves the zone
        // untouched.
        st = verify(code, key);
        if (st != CardStatus::kOk) return;
        std::fill_n(mem_.begin() + static_cast<long>(from), kZoneLen, 0xFF);
        save();
    };
    switch (num) {
        case 0x60:
            return true;
        case 0x61:
            if (sized(in, 2, st)) st = verify(0, in);
            return true;
        case 0x62:
            if (sized(in, 2, st)) st = readInto(in[0], in[1], out);
            return true;
        case 0x63:  // before personalisation, the security code erases both zones
            if (!sized(in, 2, st)) return true;
            // Tested before the code is presented, so a refusal after the fuse is blown costs no
            // try.
            if (fuses_[0] == 0) {
                st = CardStatus::kDenied;
                return true;
            }
            eraseZone(0, kZone1, in);
            // The same code is presented a second time. It has just matched, so this call succeeds
            // as well and only erases the other zone.
            if (st == CardStatus::kOk) eraseZone(0, kZone2, in);
            return true;
        case 0x64:
            if (sized(in, 6, st)) eraseZone(1, kZone1, in);
            return true;
        case 0x65:
            // The request has one byte more than the key; the key is its last four bytes.
            if (sized(in, 5, st)) eraseZone(2, kZone2, slice(in, 1, 4));
            return true;
        case 0x66:
            if (in.size() < 2 || !sized(in, 2u + in[1], st)) {
                st = CardStatus::kBadParameter;
                return true;
            }
            st = verified(0) ? writeFrom(in[0], slice(in, 2, in[1]), false) : CardStatus::kNotAuthenticated;
            return true;
        case 0x67: {  // zone '0' the security code, '1' and '2' the erase keys
            static const std::size_t kLen[] = {2, 6, 4};
            // The checks run left to right, so kLen is indexed only after the zone is known to be
            // '0' to '2'. The valid request sizes are 3, 7 and 5.
            if (in.empty() || in[0] < '0' || in[0] > '2' || !sized(in, 1 + kLen[in[0] - '0'], st)) {
                st = CardStatus::kBadParameter;
                return true;
            }
            std::size_t code = in[0] - '0';
            if (!verified(0)) {
                st = CardStatus::kNotAuthenticated;
            } else if (code != 0 && fuses_[0] == 0) {
                st = CardStatus::kDenied;  // the erase keys are set before the fuse
            } else {
                // The security code stands in for the old erase key: changeCode insists on a
                // presented code, so the flag is set for the call. For an erase key it is cleared
                // again, because setting a key is not presenting it.
                verified_[code] = true;
                st = changeCode(code, slice(in, 1, kLen[code]));
                if (code != 0) verified_[code] = false;
            }
            return true;
        }
        case 0x68:
        case 0x69:
            if (!sized(in, 1, st)) return true;
            if (!verified(0)) {
                st = CardStatus::kNotAuthenticated;
                return true;
            }
            // Once this is 0, the commands 0x63 and the part of 0x67 that sets erase keys answer
            // kDenied, and no command sets it back.
            if (num == 0x69) fuses_[0] = 0;
            if (num == 0x68) fuses_[1] = in[0];
            save();
            return true;
        default:
            return false;
    }
}

// ---- AT88SC153 and AT88SC1608 -------------------------------------------------------------------

At88scZoneCard::At88scZoneCard(const Profile& p, std::uint8_t base, std::size_t zones, std::size_t zoneSize)
    : base_(base), zones_(zones), zoneSize_(zoneSize) {
    mem_.assign(zones * zoneSize, 0xFF);
    fuses_ = {1, 1, 1};
    secret = p.bytes("secret", hex("01 23 45 67 89 AB CD EF"));
    // One code per zone, added in zone order, so a zone number serves directly as the code index.
    for (std::size_t z = 0; z < zones; ++z) addCode(p, ("pwd" + std::to_string(z)).c_str(), hex("FF FF FF"), 4);
}

bool At88scZoneCard::command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) {
    st = CardStatus::kOk;
    // Nine consecutive numbers belong to the card: base 0x90 takes 0x90 to 0x98.
    if (num < base_ || num > base_ + 8) return false;
    auto zoneOk = [&](std::uint8_t z) {
        if (z < zones_) return true;
        st = CardStatus::kOutOfRange;
        return false;
    };
    switch (num - base_) {
        case 0:
            authenticated = false;
            return true;
        case 1:  // verify: zone, password
            if (sized(in, 4, st) && zoneOk(in[0])) st = verify(in[0], slice(in, 1, 3));
            return true;
        case 2:  // read: zone, address, length
            if (!sized(in, 3, st) || !zoneOk(in[0])) return true;
            // The range is held against the zone, not the whole memory. With 64-byte zones, 8
            // bytes at address 60 of zone 1 are refused, although the memory continues into zone
            // 2.
            if (!inside(in[1], in[2], zoneSize_)) {
                st = CardStatus::kOutOfRange;
                return true;
            }
            // Zones lie one after another: address 5 of zone 2 is 2 * 64 + 5 = 133 with 64-byte
            // zones.
            st = readInto(in[0] * zoneSize_ + in[1], in[2], out);
            return true;
        case 3:  // write: zone, address, length, data
            if (in.size() < 3 || !sized(in, 3u + in[2], st)) {
                st = CardStatus::kBadParameter;
                return true;
            }
            if (!zoneOk(in[0])) return true;
            if (!inside(in[1], in[2], zoneSize_)) {
                st = CardStatus::kOutOfRange;
            } else if (!verified(in[0])) {
                st = CardStatus::kNotAuthenticated;
            } else {
                st = writeFrom(in[0] * zoneSize_ + in[1], slice(in, 3, in[2]), false);
            }
            return true;
        case 4:
            out = fuses_;
            return true;
        case 5: {  // the next fuse, in order
            // Fuses go one per request from the front: {1,1,1} becomes {0,1,1}, and a fourth
            // request finds none left and answers kDenied.
            auto it = std::find(fuses_.begin(), fuses_.end(), 1);
            if (it == fuses_.end()) {
                st = CardStatus::kDenied;
            } else {
                *it = 0;
                save();
            }
            return true;
        }
        case 6:
            if (sized(in, 8, st)) challenge_ = in;
            // A new challenge request ends an earlier authentication, even when its length is
            // wrong.
            authenticated = false;
            return true;
        case 7: {
            if (!sized(in, 8, st)) return true;
            Bytes expected = challenge_;
            // The expected answer is the challenge XORed byte by byte with the secret: 0x0F with
            // 0x33 gives 0x3C.
            for (std::size_t i = 0; i < expected.size() && i < secret.size(); ++i) expected[i] ^= secret[i];
            authenticated = !challenge_.empty() && in == expected;
            st = authenticated ? CardStatus::kOk : CardStatus::kAuthFailed;
            // A challenge serves for one answer of the right length, matching or not; after that
            // the empty challenge_ makes a further attempt fail.
            challenge_.clear();
            return true;
        }
        case 8:
            if (sized(in, 4, st) && zoneOk(in[0])) st = changeCode(in[0], slice(in, 1, 3));
            return true;
        default:
            return false;
    }
}

// ---- AT88SC1604 ---------------------------------------------------------------------------------

At88sc1604Card::At88sc1604Card(const Profile& p) {
    mem_.assign(kZoneSize * kZones, 0xFF);
    fuses_ = {0};  // the personalisation byte
    // One code more than there are zones: index 0 is the card's own and zone z, counted from 0,
    // has index z + 1.
    for (std::size_t z = 0; z <= kZones; ++z) addCode(p, ("sc" + std::to_string(z)).c_str(), hex("FF FF"), 8);
}

bool At88sc1604Card::command(std::uint8_t num, const Bytes& in, CardStatus& st, Bytes& out) {
    st = CardStatus::kOk;
    // Writing needs the code of every zone touched, or the card's own.
    auto mayWrite = [&](std::size_t addr, std::size_t len) {
        if (!inside(addr, len, mem_.size())) return CardStatus::kOutOfRange;
        // Steps to the start of the next zone, so each zone touched is tested once. With a zone
        // size of 512, address 500 moves on by 12 to 512. A length of zero tests no code.
        for (std::size_t a = addr; a < addr + len; a += kZoneSize - a % kZoneSize) {
            if (!verified(0) && !verified(1 + a / kZoneSize)) return CardStatus::kNotAuthenticated;
        }
        return CardStatus::kOk;
    };
    auto zoneOk = [&](std::size_t z) {
        // The upper bound is inclusive because these numbers are code indexes, with 0 for the
        // card's own code.
        if (z <= kZones) return true;
        st = CardStatus::kOutOfRange;
        return false;
    };
    switch (num) {
        case 0x80:
            return true;
        case 0x81:  // zone (2), code (2)
            if (sized(in, 4, st) && zoneOk(be16(in, 0))) st = verify(be16(in, 0), slice(in, 2, 2));
            return true;
        case 0x82:
            if (sized(in, 4, st)) st = readInto(be16(in, 0), be16(in, 2), out);
            return true;
        case 0x83:
            if (in.size() < 4 || !sized(in, 4 + be16(in, 2), st)) {
                st = CardStatus::kBadParameter;
                return true;
            }
            st = mayWrite(be16(in, 0), be16(in, 2));
            if (st == CardStatus::kOk) st = writeFrom(be16(in, 0), slice(in, 4, be16(in, 2)), false);
            return true;
        case 0x84:
            if (!sized(in, 4, st)) return true;
            st = mayWrite(be16(in, 0), be16(in, 2));
            // Erasing is a write of 0xFF over the range and so follows the same code rule as 0x83.
            if (st == CardStatus::kOk) st = writeFrom(be16(in, 0), Bytes(be16(in, 2), 0xFF), false);
            return true;
        case 0x85:
            if (!sized(in, 4, st) || !zoneOk(be16(in, 0))) return true;
            // After personalisation the card's own code is fixed.
            if (be16(in, 0) == 0 && fuses_[0] != 0) {
                st = CardStatus::kDenied;
                return true;
            }
            // The card's own code lets a zone's code be replaced without presenting the old one.
            // The flag stays set, so that zone counts as presented until a reset or a wrong code.
            if (verified(0)) verified_[be16(in, 0)] = true;
            st = changeCode(be16(in, 0), slice(in, 2, 2));
            return true;
        case 0x86:
            if (!sized(in, 1, st)) return true;
            if (!verified(0)) {
                st = CardStatus::kNotAuthenticated;
                return true;
            }
            // A zero is stored as 1, since 0x85 takes any nonzero byte to mean personalised. After
            // this no command returns the byte to zero.
            fuses_[0] = in[0] == 0 ? 1 : in[0];
            save();
            return true;
        default:
            return false;
    }
}

}  // namespace simcards
