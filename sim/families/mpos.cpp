// The MPOS card session of the virtual SP.
#include "spsim/mpos.h"

namespace spsim {

void mposClosePad(Sim& sim) {
    auto& m = sim.state<MposState>();
    m.padOpen = false;
    ++m.padCloses;
}

}  // namespace spsim
