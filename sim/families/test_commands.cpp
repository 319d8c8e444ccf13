// Command set for tests and the demo (class 0x7E): echo, chosen status, fill, raw body.
#include "spsim/sim.h"

namespace spsim {
namespace {

void install(Sim& sim) {
    sim.on(kTestClass, kTestEcho, [](Sim&, const Command& c, Bytes& body) {
        body = {0x00};
        body.insert(body.end(), c.data.begin(), c.data.end());
    });
    sim.on(kTestClass, kTestStatus,
           [](Sim&, const Command& c, Bytes& body) { body = c.data.empty() ? Bytes{0x00} : c.data; });
    sim.on(kTestClass, kTestFill, [](Sim&, const Command& c, Bytes& body) {
        std::size_t n = c.data.size() >= 2 ? (static_cast<std::size_t>(c.data[0]) << 8) | c.data[1] : 0;
        body = {0x00};
        for (std::size_t i = 0; i < n; ++i) body.push_back(static_cast<std::uint8_t>(i));
    });
    sim.on(kTestClass, kTestRaw, [](Sim&, const Command& c, Bytes& body) { body = c.data; });
}

const bool registered = registerFamily("test", install);

}  // namespace
}  // namespace spsim
