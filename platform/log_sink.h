// Internal to platform/: hands a line to the installed sink, if any.
#pragma once
#include "platform/platform.h"

namespace platform {
// True when a sink took the line.
bool divertToSink(const char* line);
}  // namespace platform
