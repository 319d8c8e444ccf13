// A virtual EMV contact card built from a profile (a small text file, see sim/cards/profiles/README.emv),
// and the test key chain that signs its certificates and dynamic data. Crypto is OpenSSL's.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "simcards/card.h"

namespace simcards {

// A selectable file: the PSE, a DDF or an application.
struct EmvFile {
    Bytes name;
    Bytes fci;
    std::uint16_t sw = kSwOk;
    std::map<std::pair<int, int>, Bytes> records;  // (SFI, record) -> whole record
    Bytes gpo;                                     // GPO answer body
    std::uint16_t gpoSw = kSwOk;
    std::map<std::uint16_t, Bytes> data;  // GET DATA answer bodies
    int iaFormat = 0;                     // INTERNAL AUTHENTICATE: 0 not supported, 1 or 2
    int gacFormat = 2;
    bool cda = false;
    std::optional<std::uint8_t> gacCid;  // answer this CID instead of the requested type
    std::optional<std::uint8_t> signedCid;
    std::size_t cdolUnOffset = 0;  // where 9F37 sits in the CDOL1 data
    Bytes dynamicNumber = hex("11 22 33 44");
    Bytes iad = hex("06 01 0A 03 A0 00 00");  // 9F10 of GENERATE AC
    std::string pin;                          // offline PIN digits; empty: VERIFY not supported
    int pinTries = 3;
    // Contactless quick path: the GPO answer gets a 9F4B signed over the dynamic number, the
    // unpredictable number at unOffset of the PDOL data and, when the answer has 9F69, the amount and
    // currency at their offsets and 9F69 (badFdda spoils the hash).
    bool fdda = false, badFdda = false;
    std::size_t fddaUn = 0, fddaAmount = 0, fddaCurrency = 0;
    Bytes ccc;  // COMPUTE CRYPTOGRAPHIC CHECKSUM answer body (empty: not supported)
    std::uint16_t cccSw = kSwOk;
    // Issuer keys: with an IMK the cryptograms are real (ICC master key of PAN and PSN, common session
    // key of the ATC) and EXTERNAL AUTHENTICATE checks the ARPC; without one the AC is a SHA-1 stand-in.
    Bytes imk;
    std::string pan, psn;
};

// What one command gets instead of its normal answer.
struct EmvFault {
    std::string command;  // select, gpo, read, gac, ia, getdata, challenge, verify, any
    int skip = 0;         // matching commands answered normally first
    int times = -1;       // then this many (-1 every one)
    std::optional<std::uint16_t> sw;
    bool fail = false;  // no answer: the exchange fails
    int truncate = -1;  // body cut to this many bytes
    int oversize = 0;   // this many bytes appended to the body
    std::optional<Bytes> body;
    Bytes append;
};

// Private halves the card signs with (modulus and private exponent, big-endian).
struct RsaPrivate {
    Bytes n, d;
};

struct EmvProfile {
    Bytes atr = hex("3B 6E 00 00 80 31 80 66 B0 84 12 01 6E 01 83 00 90 00");
    std::vector<EmvFile> files;  // in card order (SELECT next walks it)
    std::vector<EmvFault> faults;
    std::optional<RsaPrivate> iccKey;
};

// Parses a profile; ${NAME} is replaced by vars[NAME] first. Throws std::runtime_error naming the line.
EmvProfile parseEmvProfile(const std::string& text, const std::map<std::string, std::string>& vars = {});
// Reads a profile file from sim/cards/profiles (or a path).
std::string readEmvProfile(const std::string& nameOrPath);

class EmvCard : public Card {
public:
    explicit EmvCard(EmvProfile profile);
    // The SELECT command below is a private overload; the field's select stays the base one.
    using Card::select;
    Bytes reset() override;
    Bytes transmit(const Bytes& apdu) override;
    std::vector<Bytes> received;
    const EmvProfile& profile() const { return p_; }

private:
    Bytes answer(const Bytes& apdu, std::string& kind);
    Bytes select(const Bytes& apdu);
    Bytes gpo(const Bytes& apdu);
    Bytes internalAuth(const Bytes& apdu);
    Bytes generateAc(const Bytes& apdu);
    Bytes verify(const Bytes& apdu);
    Bytes sign(std::uint8_t format, const Bytes& dd, const Bytes& extra) const;
    Bytes fddaBody(const EmvFile& f) const;
    EmvFile* current();

    EmvProfile p_;
    int selected_ = -1;
    std::map<std::string, int> seen_;
    Bytes pdolData_;
    Bytes challenge_;
    std::uint16_t atc_ = 1;
    Bytes lastAc_;
    std::uint16_t lastAtc_ = 0;
    Bytes externalAuth(const Bytes& apdu);
    Bytes script(const Bytes& apdu);
    int challenges_ = 0;
};

// ---- test key chain ----------------------------------------------------------------------
struct RsaKey {
    Bytes n, e, d;
};
// A fresh key (cached per process by size and exponent).
const RsaKey& testRsaKey(int bits, unsigned exponent);
// Raw RSA with the private exponent (the signature operation).
Bytes rsaPrivate(const RsaPrivate& key, const Bytes& in);
Bytes sha1(const Bytes& in);

// The certificate variants the kernel's checks tell apart.
struct CertOptions {
    std::string expiry = "1249";  // MMYY
    std::uint8_t hashAlgo = 0x01;
    std::uint8_t format = 0;        // 0: the certificate's own
    std::optional<std::string> id;  // issuer identifier / PAN digits in the certificate
    Bytes serial = hex("00 00 01");
    bool badHash = false;
    bool badTrailer = false;
    int lengthDelta = 0;  // certificate bytes added (or removed)
};

struct KeyChainSpec {
    int caBits = 1152, issuerBits = 1024, iccBits = 768;
    unsigned caExp = 3, issuerExp = 3, iccExp = 3;
    std::uint8_t capkIndex = 0x92;
    std::string pan = "4761739001010010";
    CertOptions issuer, icc, ssad;
    bool badCapkChecksum = false;
};

struct KeyChain {
    RsaKey ca, issuer, icc;
    // ${8F} ${90} ${92} ${9F32} ${93} ${9F46} ${9F47} ${9F48} as whole TLVs (empty when absent),
    // ${PAN} as the 5A value.
    std::map<std::string, std::string> vars;
    // CAPK record fields for the terminal.
    Bytes rid = hex("A0 00 00 00 03");
    std::uint8_t index = 0x92;
    Bytes checksum;  // SHA-1 of RID, index, modulus, exponent (spoiled when asked)
};

// Builds the chain for a profile: certificates over the static data that the AFL of its last application lists
// (records naming ${...} must not be among them). The profile text gets the result as its vars.
KeyChain buildKeyChain(const KeyChainSpec& spec, const std::string& profileText);
// The chain's CA key as one text line "RID | index | modulus | exponent | checksum" (hex).
std::string capkLine(const KeyChain& chain);
// The card of a profile signed by its chain.
std::unique_ptr<EmvCard> makeEmvCard(const std::string& profileText, const KeyChain& chain);

}  // namespace simcards
