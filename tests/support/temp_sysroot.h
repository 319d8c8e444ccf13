// A temporary folder set as $TARVIX_SYSROOT for the lifetime of the object,
// so a test lays out /system, /dev and /sys as the library expects them.
#pragma once
#include <filesystem>
#include <string>

namespace testsupport {

class TempSysroot {
public:
    TempSysroot();
    ~TempSysroot();
    TempSysroot(const TempSysroot&) = delete;
    TempSysroot& operator=(const TempSysroot&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Path of a fixed system path inside the sysroot ("/dev/x" -> root/dev/x).
    std::filesystem::path at(const std::string& fixedPath) const;
    // Writes a file (creating parents) at a fixed system path.
    void write(const std::string& fixedPath, const std::string& content) const;
    std::string read(const std::string& fixedPath) const;
    // Writes name=value lines into /system/build.prop.
    void setProperty(const std::string& name, const std::string& value) const;

private:
    std::filesystem::path root_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// A fresh empty temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
