// The log sink tests install; shared by the Android and host log writers.
#include "platform/log_sink.h"

namespace platform {
namespace {
LogSink gSink = nullptr;
void* gSinkContext = nullptr;
}  // namespace

void setLogSink(LogSink sink, void* context) {
    gSink = sink;
    gSinkContext = context;
}

bool divertToSink(const char* line) {
    if (gSink == nullptr) return false;
    gSink(line, gSinkContext);
    return true;
}

}  // namespace platform
