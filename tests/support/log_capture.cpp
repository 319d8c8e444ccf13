// Log capture through the platform's sink hook (the library linked statically).
#include "support/log_capture.h"

#include "platform/platform.h"

namespace testsupport {

LogCapture::LogCapture() { platform::setLogSink(&LogCapture::sink, this); }
LogCapture::~LogCapture() { platform::setLogSink(nullptr, nullptr); }

void LogCapture::sink(const char* line, void* self) { static_cast<LogCapture*>(self)->lines_.emplace_back(line); }

bool LogCapture::contains(const std::string& fragment) const {
    for (const auto& l : lines_) {
        if (l.find(fragment) != std::string::npos) return true;
    }
    return false;
}

}  // namespace testsupport
