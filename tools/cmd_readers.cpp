// "tarvix readers": the PC/SC card readers beside the terminal, for --reader.
#include "card_reader.h"
#include "line.h"
#include "report.h"

namespace {
// Registers the readers command, which accepts no arguments and passes on the exit code of
// tool::reader::list. Unlike the printer and display commands it makes no call to tool::connect,
// since the readers belong to the PC/SC service.
int readers(const tool::Command& self, const tool::Args& args) {
    tool::Line line(self, args);
    if (!line.positional(0, 0)) return tool::kUsage;
    return tool::reader::list();
}

const bool registeredReaders = tool::registerCommand(
    {"readers", "", "the PC/SC card readers, their cards and ATRs",
     "Lists the card readers of the PC/SC service (pcscd) by index and name, whether a card is in each\n"
     "and its ATR. The index or the name is what --reader takes (icc apdu, emv, pay, tap).\n"
     "Exit 0, or 3 when no PC/SC service answers.\n",
     readers});
}  // namespace
