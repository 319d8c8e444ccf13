// The soak's tool loop: one tarvix process per call, each call checked and recorded.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "record.h"

namespace soak {

struct ToolSetup {
    std::string tool;     // the tarvix program
    std::string logFile;  // its debug log (level 2)
    std::uint64_t seed = 0;
    // Slot 1 of the PIN pad: the master key and the PIN and MAC keys enciphered under it.
    std::string masterKey, pinKeyUnderMaster, macKeyUnderMaster, dataKeyUnderMaster;
};

// This process's environment with the NAME=value entries of extra set (replacing any already there).
std::vector<std::string> environment(const std::vector<std::string>& extra);

void runToolWorker(const ToolSetup& s, RecordFile& rec, const std::atomic<bool>& stop);
// One tool call for the run's own set-up: its exit status, its output in *out.
int runToolOnce(const ToolSetup& s, const std::vector<std::string>& args, std::string* out = nullptr);

}  // namespace soak
