// A temporary folder set as $TARVIX_SYSROOT for the lifetime of the object, so a host without a
// terminal's file system (a test, a benchmark, a fuzzer, a soak run) lays out /system, /dev and
// /sys as the library expects them. The folder goes under the temporary directory ($TMPDIR).
#pragma once
#include <filesystem>
#include <string>

namespace hosts {

class Sysroot {
public:
    Sysroot();
    ~Sysroot();
    Sysroot(const Sysroot&) = delete;
    Sysroot& operator=(const Sysroot&) = delete;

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

}  // namespace hosts
