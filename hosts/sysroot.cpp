// The temporary sysroot and directory of native hosts.
#include "hosts/sysroot.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hosts {
namespace {
// Gives a host a private directory tree: the constructor makes it and points TARVIX_SYSROOT at it,
// at() maps fixed paths into it for the other methods, and the destructor puts the variable back
// and deletes the tree. The variable belongs to the whole process, so nested objects must end in
// reverse order.
std::filesystem::path makeTemp(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
}
}  // namespace

Sysroot::Sysroot() : root_(makeTemp("tarvix-sysroot-")) {
    if (const char* prev = std::getenv("TARVIX_SYSROOT")) {
        // Copied before the setenv below, which may invalidate the pointer from getenv.
        previous_ = prev;
        hadPrevious_ = true;
    }
    setenv("TARVIX_SYSROOT", root_.c_str(), 1);
}

Sysroot::~Sysroot() {
    if (hadPrevious_) {
        setenv("TARVIX_SYSROOT", previous_.c_str(), 1);
    } else {
        unsetenv("TARVIX_SYSROOT");
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path Sysroot::at(const std::string& fixedPath) const {
    // relative_path() drops the leading slash; joining root_ with "/dev/x" directly would give
    // "/dev/x", outside the sysroot.
    return root_ / std::filesystem::path(fixedPath).relative_path();
}

void Sysroot::write(const std::string& fixedPath, const std::string& content) const {
    auto p = at(fixedPath);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

std::string Sysroot::read(const std::string& fixedPath) const {
    std::ifstream in(at(fixedPath), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Sysroot::setProperty(const std::string& name, const std::string& value) const {
    auto p = at("/system/build.prop");
    std::filesystem::create_directories(p.parent_path());
    // Appends, so a name set twice leaves two lines in call order.
    std::ofstream(p, std::ios::app) << name << "=" << value << "\n";
}

TempDir::TempDir() : path_(makeTemp("tarvix-test-")) {}
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace hosts
