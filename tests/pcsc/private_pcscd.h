// A PC/SC daemon of the test's own, with two vpcd readers on a free port, started in a mount
// namespace of its own so that its socket (at a fixed path under /run/pcscd) never meets a
// system daemon's or another test's; clients are pointed at it with PCSCLITE_CSOCK_NAME.
// Virtual cards (tarvix-vcard) go into its readers.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "hosts/sysroot.h"
#include "tool/child.h"

namespace pcsctest {

inline constexpr const char* kReader0 = "Virtual PCD 00 00";
inline constexpr const char* kReader1 = "Virtual PCD 00 01";

class PrivatePcscd {
public:
    // Why the daemon cannot run here (not root, no unshare, no pcscd or vpcd driver); empty when it can.
    static std::string unavailable();

    // The daemon of this test process, started on first use and stopped when the process ends.
    // It also points this process's own PC/SC calls at it: the client library reads the socket's
    // name once, so a process has one daemon.
    static PrivatePcscd& shared();

    PrivatePcscd();  // check ok() and error()
    ~PrivatePcscd();
    PrivatePcscd(const PrivatePcscd&) = delete;
    PrivatePcscd& operator=(const PrivatePcscd&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // "PCSCLITE_CSOCK_NAME=..." for a client's environment.
    std::string socketEnv() const { return "PCSCLITE_CSOCK_NAME=" + socket_; }
    // The folder the test may use (the cards' CA keys, other files); removed with the daemon.
    const std::string& dir() const { return dir_; }

    // Puts a card into reader 0 or 1: tarvix-vcard with --card KIND and the extra options; true
    // once the daemon sees it. Its CA key (emv-pay, emv-tap) goes to keysDir/emv-capk (dir() when
    // none is named).
    bool insert(int reader, const std::string& kind, const std::vector<std::string>& options = {},
                const std::string& keysDir = "");
    // Takes the card of a reader out (the card program is stopped) and waits for the daemon to see it.
    void eject(int reader);
    // A daemon started afresh on the same socket and ports, for a test after one whose card left a
    // reader in the middle of a command (the virtual reader driver does not always take a card
    // again after that).
    void restart();

    // The card program of a reader, to read what it printed.
    tooltest::Child* card(int reader) { return cards_[reader].get(); }

    // Why the last insert failed, then the daemon's own log: for a failure message.
    std::string log() const;

private:
    void start();
    bool waitReaders(int reader, bool present);

    hosts::TempDir temp_;
    std::string dir_, socket_, error_, cardError_;
    int port_ = 0;
    std::unique_ptr<tooltest::Child> daemon_;
    std::unique_ptr<tooltest::Child> cards_[2];
};

}  // namespace pcsctest
