// State of the families whose behaviour tests script.
#pragma once
#include <deque>

#include "spsim/sim.h"

namespace spsim {

// A buffer inside the SP fed with length-prefixed packages; free space as scripted.
struct StreamSink {
    std::uint16_t room = 4096;         // free space reported when the script is empty
    std::deque<std::uint16_t> script;  // free space reported by the next answers
    std::vector<Bytes> packages;
    int queries = 0;
    std::uint16_t nextRoom();
};

struct ExternalPort {
    bool enabled = false;
    std::uint8_t port = 0;
    StreamSink sink;
    std::deque<Bytes> polls;  // what each 0C 36 returns, in order; empty polls after that
    int pollCount = 0;
};

struct BluePrinter {
    StreamSink sink;
};

}  // namespace spsim
