// Virtual cards behind one small interface (answer to reset, APDU in, response out, removal),
// so the same card sits in the simulator's contact slot or field or behind a plain native
// exchange function. Needs only the standard library.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace simcards {

using Bytes = std::vector<std::uint8_t>;

// Status words the cards use.
inline constexpr std::uint16_t kSwOk = 0x9000;
inline constexpr std::uint16_t kSwNotFound = 0x6A82;
inline constexpr std::uint16_t kSwWrongLength = 0x6700;
inline constexpr std::uint16_t kSwWrongParams = 0x6B00;
inline constexpr std::uint16_t kSwNoInstruction = 0x6D00;
inline constexpr std::uint16_t kSwNoClass = 0x6E00;
inline constexpr std::uint16_t kSwNotSatisfied = 0x6985;

Bytes withSw(Bytes data, std::uint16_t sw);
Bytes sw(std::uint16_t sw);
// "00 A4 04 00" or "00A40400" -> bytes; anything else than hex digits and spaces is skipped.
Bytes hex(const std::string& text);

// What a contactless search reports for a card.
struct RfIdentity {
    std::uint8_t type = 0;       // card type byte of the search answer
    Bytes uid;                   // UID as the search and UID queries give it
    Bytes info;                  // the search answer's second field
    std::uint16_t cardType = 0;  // the 2-byte type of the card-type query
    std::uint8_t sak = 0;        // the byte after it
};

class Card {
public:
    virtual ~Card() = default;
    // Answer to reset (contact) or answer to select (contactless); starts a new card session.
    virtual Bytes reset() = 0;
    // Answer to select when activated in a contactless field; the reset answer for cards without one.
    virtual Bytes select() { return reset(); }
    // One command APDU in, its response out (data, then SW1 SW2).
    virtual Bytes transmit(const Bytes& apdu) = 0;
    // The card leaves its slot or the field.
    virtual void removed() {}
    // How the card shows itself in a contactless field.
    virtual RfIdentity rf() const { return {}; }
    // A 10-byte identity-card UID, for cards of the identity-card reader; empty otherwise.
    virtual Bytes idCardUid() const { return {}; }
};

// A programmable card for tests: rules by command prefix, a queue of one-shot answers taken
// first, or a function; every APDU it was sent is kept.
class ScriptedCard : public Card {
public:
    using Reply = std::function<Bytes(const Bytes& apdu)>;

    Bytes atr = hex("3B 02 14 50");
    RfIdentity identity;
    Bytes fallback = sw(kSwNoInstruction);  // answer when nothing matches
    std::vector<Bytes> received;
    int resets = 0;
    int removals = 0;

    // Persistent rule: an APDU beginning with prefix gets response (first rule added wins).
    ScriptedCard& on(const Bytes& prefix, Bytes response);
    ScriptedCard& on(const Bytes& prefix, Reply reply);
    // One-shot answers, used in order before any rule.
    ScriptedCard& then(Bytes response);

    Bytes reset() override;
    Bytes transmit(const Bytes& apdu) override;
    void removed() override { ++removals; }
    RfIdentity rf() const override { return identity; }

protected:
    // Answer of a card type built on this one, tried after the rules; false when it has none.
    virtual bool builtIn(const Bytes& apdu, Bytes& out);

private:
    std::vector<std::pair<Bytes, Reply>> rules_;
    std::deque<Bytes> queue_;
};

// An ISO 14443-4 processor card: UID, ATS, selectable applications (by name, answering their
// FCI), GET CHALLENGE; rules of ScriptedCard come first.
class ProcessorCard : public ScriptedCard {
public:
    ProcessorCard();
    Bytes ats = hex("0C 78 80 70 02 80 31 80 66 B0 84 12");
    ProcessorCard& application(const Bytes& name, Bytes fci);
    Bytes selected;  // name of the selected application, empty before a selection

    // The ATR in a contact slot, the ATS in the field; each starts a new session.
    Bytes reset() override;
    Bytes select() override;

protected:
    bool builtIn(const Bytes& apdu, Bytes& out) override;

private:
    std::map<Bytes, Bytes> apps_;
    std::uint32_t challenge_ = 0x1234567;
};

// The card of the identity-card reader: a reset answer, a 10-byte UID and a data file read
// in chunks (80 B0 offset-high offset-low Le), and information records (80 B2 p1 p2 00).
class IdentityCard : public Card {
public:
    static constexpr std::size_t kDataSize = 1280;
    IdentityCard();
    Bytes answer = hex("50 00 00 00 00 D1 03 86 0C 00 80 80");
    Bytes uid = hex("01 02 03 04 05 06 07 08 09 0A");
    Bytes data;                                                   // defaults to kDataSize patterned bytes
    std::map<std::pair<std::uint8_t, std::uint8_t>, Bytes> info;  // by the two parameter bytes

    Bytes reset() override { return answer; }
    Bytes transmit(const Bytes& apdu) override;
    RfIdentity rf() const override;
    Bytes idCardUid() const override { return uid; }
};

// Thai national ID card: the applet A0 00 00 00 54 48 00 01, selected only with one of the
// accepted class bytes, and a card file read with 80 B0 P1 P2 02 <length 2 bytes> Le.
class ThaiIdCard : public Card {
public:
    static constexpr std::size_t kFileSize = 0x1600;
    static constexpr std::uint16_t kField1 = 0x0004, kField2 = 0x0011, kField3 = 0x1579, kField4 = 0x0167;
    static constexpr std::size_t kLen1 = 13, kLen2 = 209, kLen3 = 100, kLen4 = 18;
    static constexpr std::uint16_t kPhoto = 0x017B;
    static constexpr std::size_t kPhotoLen = 5100;

    ThaiIdCard();
    Bytes atr = hex("3B 67 00 00 73 20 00 6C 68 90 00");
    std::set<std::uint8_t> acceptedClasses{0x00};
    std::set<std::uint16_t> refusedOffsets;  // reads starting here answer 6A 82
    Bytes file;                              // kFileSize bytes with the fields and photograph
    std::vector<Bytes> received;

    // The bytes the card holds at a field (or the photograph).
    Bytes at(std::uint16_t offset, std::size_t len) const;
    void setField(std::uint16_t offset, const std::string& text, std::size_t len);

    Bytes reset() override;
    Bytes transmit(const Bytes& apdu) override;

private:
    bool selected_ = false;
};

// ---- plain native exchange -------------------------------------------------------------
// An exchange function of the plain C kind: APDU in, response (SW1 SW2 last) and its length
// out; 0, or -1 when no card is plugged or the response exceeds kPlugResponseMax bytes.
inline constexpr std::uint32_t kPlugResponseMax = 3088;
using ExchangeFn = int (*)(const std::uint8_t* apdu, std::uint32_t apduLen, std::uint8_t* rsp, std::uint32_t* rspLen);

enum class Plug { kContact = 0, kContactless = 1 };
// Puts card behind the plug (nullptr unplugs) and returns the plug's function. The card must
// outlive its use; one card per plug at a time.
ExchangeFn plug(Plug which, Card* card);

}  // namespace simcards

namespace simcards {

// A card of a named kind for tools and demos: "emv" (a processor card with a payment
// application and the PPSE), "scripted", "idcard", "thaiid". nullptr for an unknown name.
std::shared_ptr<Card> makeCard(const std::string& kind);

struct CardKind {
    const char* name;
    const char* what;
};
// Every kind makeCard knows, with a line saying what it is.
const std::vector<CardKind>& cardKinds();
// "emv, scripted, idcard, thaiid", for messages.
std::string cardKindNames();

}  // namespace simcards
