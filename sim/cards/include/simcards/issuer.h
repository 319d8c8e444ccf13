// The issuer of the virtual cards: EMV application cryptogram keys (ICC master key option A, common
// session key), ARQC verification, ARPC methods 1 and 2, and authorisation answers with optional
// issuer scripts. Crypto is OpenSSL's.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "simcards/card.h"

namespace simcards::issuer {

// ---- key derivation and cryptograms (EMV Book 2, A1.3 and A1.4; ISO 9797-1 MAC algorithm 3) ----
// Option A: Y = rightmost 16 digits of PAN || PSN; MK = TDES(IMK, Y) || TDES(IMK, Y xor FF..), odd parity.
Bytes iccMasterKey(const Bytes& imk, const std::string& panDigits, const std::string& psnDigits);
// Common session key: TDES(MK, R with byte 2 = F0) || TDES(MK, R with byte 2 = 0F), odd parity.
Bytes commonSessionKey(const Bytes& mk, const Bytes& r8);
// R for the application cryptogram: ATC || 00 00 00 00 00 00.
Bytes atcDiversifier(std::uint16_t atc);
// ISO 9797-1 MAC algorithm 3 with a double-length key; padding 1 (zeros) or 2 (80 00..).
Bytes mac3(const Bytes& key16, const Bytes& data, int padding);
// ARPC method 1: TDES(key, ARQC xor (ARC || 00..)).
Bytes arpcMethod1(const Bytes& key16, const Bytes& arqc, const Bytes& arc);
// ARPC method 2: the first 4 bytes of MAC algorithm 3 (padding 2) over ARQC || CSU || proprietary data.
Bytes arpcMethod2(const Bytes& key16, const Bytes& arqc, const Bytes& csu, const Bytes& prop = {});
Bytes tdesEncrypt(const Bytes& key16, const Bytes& block8);

// The card side: AC over the GENERATE AC data with the session key of its ATC.
Bytes applicationCryptogram(const Bytes& mk, std::uint16_t atc, const Bytes& gacData);

// ---- the host ---------------------------------------------------------------------------
enum class Decision { Approve, Decline, Referral };

struct Request {
    std::string pan;  // digits
    std::string psn;  // two digits ("00" when absent)
    std::uint16_t atc = 0;
    Bytes arqc;
    Bytes cdol1Data;  // the data the first GENERATE AC was sent
};

// The data a DOL asks for, each value from value(tag) cut or zero-padded on the right to its length
// (how the issuer rebuilds the first GENERATE AC's data from the request's objects).
Bytes dolData(const Bytes& dol, const std::function<Bytes(std::uint32_t)>& value);

struct Answer {
    bool arqcValid = false;
    std::string code;  // 8A text
    Bytes tlv;         // 89, 91 and the scripts, as the kernel's sdkEmvSeparateOnlineResp takes them
};

// Issuer scripts the host can add to an answer (templates 71 before, 72 after the second GENERATE AC).
struct Script {
    int tag = 0x72;
    std::uint32_t id = 0;
    std::vector<Bytes> commands;  // whole APDUs
};
Bytes pinUnblock();                            // 84 24 00 00 04 MAC
Bytes applicationBlock();                      // 84 1E 00 00 04 MAC
Bytes putEcBalance(const std::string& bcd12);  // 04 DA 9F 79 0A balance MAC
Bytes scriptTemplate(const Script& s);

struct Host {
    Bytes imk;
    Decision decision = Decision::Approve;
    int arpcMethod = 1;
    std::vector<Script> scripts;
    // Verifies the ARQC and answers: a valid ARQC gets the decision with its ARPC (approve 00 with
    // authorisation code, decline 05, referral 01); an invalid one is declined (05) without 91.
    Answer authorise(const Request& r) const;
};

// The test issuer master key of the published vectors.
inline const char kTestImk[] = "0123456789ABCDEFFEDCBA9876543210";
}  // namespace simcards::issuer
