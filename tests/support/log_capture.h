// Captures the lines a library writes to its log for the lifetime of the object.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(const std::string& fragment) const;
    void clear() { lines_.clear(); }

private:
    static void sink(const char* line, void* self);
    std::vector<std::string> lines_;
};

}  // namespace testsupport
