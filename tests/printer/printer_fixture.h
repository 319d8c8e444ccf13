// Fixture of the printer tests: the library on a pty against the virtual printer, whose pages
// land in the temporary sysroot.
#pragma once
#include <string>

#include "link/link_fixture.h"
#include "printer/png_read.h"
#include "spsim/printer.h"
#include "tarvix/prn.h"

namespace prntest {

using spsim::Bytes;
using testsupport::fromHex;
using testsupport::toHex;

class PrinterLink : public linktest::UartLink {
protected:
    spsim::PrinterState& printer() { return sim.state<spsim::PrinterState>(); }
    // The i-th request as command code and data, in hex.
    std::string request(std::size_t i) {
        auto reqs = sim.requests();
        if (i >= reqs.size()) return "<none>";
        const Bytes& f = reqs[i];
        return toHex(f.data() + 3, f.size() - 4);
    }
    // Command code and data of every request.
    std::vector<Bytes> commands() {
        std::vector<Bytes> out;
        for (const Bytes& f : sim.requests()) out.emplace_back(f.begin() + 3, f.end() - 1);
        return out;
    }
    std::size_t logged(const std::string& fragment) const {
        std::size_t n = 0;
        for (const auto& l : log.lines()) n += l.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }
};

}  // namespace prntest
