// The tool's card readers on the PC/SC channel of the hosts kit.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "card_reader.h"
#include "hosts/pcsc/channel.h"
#include "report.h"

namespace tool::reader {
namespace {
namespace pcsc = hosts::pcsc;
std::unique_ptr<pcsc::Channel> gChannel;

std::string hexOf(const pcsc::Bytes& b) {
    std::string s;
    char t[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

// What the user checks first for each way of not reaching a card.
const char* hint(pcsc::Result r) {
    switch (r) {
        case pcsc::Result::kNoService:
            return " (start it, e.g. systemctl start pcscd)";
        case pcsc::Result::kNoReader:
            return " ('tarvix readers' lists them)";
        case pcsc::Result::kNoCard:
            return " (insert one, or name another reader)";
        default:
            return "";
    }
}
}  // namespace

int list() {
    std::vector<pcsc::ReaderState> readers;
    const pcsc::Result r = pcsc::listReaders(readers);
    if (r != pcsc::Result::kOk) {
        complain("readers: %s%s", pcsc::describe(r), hint(r));
        return kNoTerminal;
    }
    if (readers.empty()) std::printf("no card readers\n");
    for (std::size_t i = 0; i < readers.size(); ++i) {
        const pcsc::ReaderState& s = readers[i];
        const char* state = !s.present ? "no card" : s.mute ? "mute card" : s.inUse ? "card (in use)" : "card";
        std::printf("%zu: %s: %s%s%s\n", i, s.name.c_str(), state, s.atr.empty() ? "" : ", ATR ", hexOf(s.atr).c_str());
    }
    return kOk;
}

int open(const std::string& nameOrIndex) {
    std::string name;
    pcsc::Result r = pcsc::findReader(nameOrIndex, name);
    if (r != pcsc::Result::kOk) {
        complain("--reader %s: %s%s", nameOrIndex.c_str(), pcsc::describe(r), hint(r));
        return kNoTerminal;
    }
    gChannel = std::make_unique<pcsc::Channel>();
    r = gChannel->connect(name);
    if (r != pcsc::Result::kOk) {
        complain("--reader %s: %s%s", name.c_str(), pcsc::describe(r), hint(r));
        gChannel.reset();
        return kNoTerminal;
    }
    pcsc::bindKernelSlot(gChannel.get());
    std::printf("reader: %s, T=%d, ATR %s\n", name.c_str(), gChannel->protocol() == pcsc::Protocol::kT1 ? 1 : 0,
                hexOf(gChannel->atr()).c_str());
    return kOk;
}

s32 exchange(const u8* cmd, u32 cmdLen, u8* rsp, u32* rspLen) { return pcsc::kernelExchange(cmd, cmdLen, rsp, rspLen); }

const char* failure() {
    if (gChannel == nullptr || gChannel->lastFailure() == pcsc::Result::kOk) return nullptr;
    return pcsc::describe(gChannel->lastFailure());
}

void close() {
    pcsc::bindKernelSlot(nullptr);
    gChannel.reset();
}

}  // namespace tool::reader
