// Android log: priority debug, tag "Debug".
#include "platform/platform.h"

#include <android/log.h>

namespace platform {
namespace {
LogSink gSink = nullptr;
void* gSinkContext = nullptr;
}  // namespace

void setLogSink(LogSink sink, void* context) {
    gSink = sink;
    gSinkContext = context;
}

void logWrite(const char* line) {
    if (gSink != nullptr) {
        gSink(line, gSinkContext);
        return;
    }
    __android_log_print(ANDROID_LOG_DEBUG, "Debug", "%s", line);
}

}  // namespace platform
