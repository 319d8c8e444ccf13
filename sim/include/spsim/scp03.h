// The SP side of the SCP03 channel (OpenSSL), for the contact-card family: it unwraps the
// APDUs of 01 54 commands and wraps their answers while the channel is open.
#pragma once
#include <cstdint>

#include "spsim/sim.h"

namespace spsim {

// OpenSSL primitives the virtual SP's key families share.
namespace ossl {
Bytes aesEcb(const Bytes& key, const Bytes& block, bool encrypt);
Bytes aesCbc(const Bytes& key, const Bytes& iv, const Bytes& data, bool encrypt);  // no padding
Bytes aesCmac(const Bytes& key, const Bytes& data);                                // 16-byte tag
Bytes tdes2Ecb(const Bytes& key16, const Bytes& block8, bool encrypt);             // K1 K2 K1
Bytes random(std::size_t n);
Bytes fromHex(const char* hex);
}  // namespace ossl

class Scp03Sp {
public:
    Scp03Sp();

    // Static keys the SP holds (16 bytes each); the session must be opened again after a change.
    void setStaticKeys(const Bytes& enc, const Bytes& mac);
    bool open() const { return open_; }
    void close();

    // 0C 56 and 0C 57: response bodies, status byte first.
    Bytes initializeUpdate(const Bytes& hostChallenge);
    Bytes externalAuthenticate(const Bytes& data);

    // A wrapped command APDU from the host: the plain APDU, or false when its C-MAC, layout or
    // padding is wrong (the counter does not move then).
    bool unwrapCommand(const Bytes& wrapped, Bytes& plain);
    // The answer to the last unwrapped command: data || SW, returned as the host receives it.
    // 90 00, 62 xx and 63 xx carry enciphered data and an R-MAC; other statuses only the SW.
    Bytes wrapResponse(const Bytes& data, std::uint8_t sw1, std::uint8_t sw2);

    std::uint32_t counter() const { return counter_; }
    int commandsUnwrapped() const { return unwrapped_; }

private:
    Bytes derive(const Bytes& key, std::uint8_t constant, std::uint16_t bits) const;
    Bytes icv(std::uint8_t marker) const;

    Bytes enc_, mac_;
    Bytes senc_, smac_, srmac_;
    Bytes hostChallenge_, cardChallenge_;
    Bytes chain_;
    std::uint32_t counter_ = 0;
    bool authPending_ = false;
    bool open_ = false;
    int unwrapped_ = 0;
};

inline Scp03Sp& scp03(Sim& sim) { return sim.state<Scp03Sp>(); }

}  // namespace spsim
