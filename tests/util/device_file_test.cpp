// The device library's log-file pair: FileDel and FileAppend with its restart past 1 MiB.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "hosts/sysroot.h"
#include "tarvix/util.h"

namespace {
namespace fs = std::filesystem;

// Runs FileAppend and FileDel on real files in a temporary directory and checks both the result
// code and what is left on disk. The fixture supplies the directory, at() turns a relative name
// into a path there, and fill() sets up a file of a chosen size before the call under test.
const u8* bytes(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }
s32 size(const std::string& s) { return static_cast<s32>(s.size()); }

class DeviceFiles : public testing::Test {
protected:
    hosts::TempDir dir;
    std::string at(const std::string& rel) const { return (dir.path() / rel).string(); }
    // Opening truncates, so the file has exactly n bytes whatever the previous case left. The
    // temporary stream closes at the end of the statement, before FileAppend looks at the size.
    void fill(const std::string& rel, std::size_t n) const {
        std::ofstream(at(rel), std::ios::binary) << std::string(n, 'o');
    }
};

// The limit itself still grows: 1,048,576 bytes plus the 9 of the line give 1,048,585, while
// 1,048,577 bytes are replaced by the 9 alone.
TEST_F(DeviceFiles, AppendRestartsOnlyAFileAboveOneMebibyte) {
    const std::string line = "new line\n";
    struct Case {
        const char* name;
        std::size_t before;
        std::uintmax_t after;
    } cases[] = {
        {"a 2,000,000-byte file holds only the new data", 2000000, line.size()},
        {"one byte above the limit restarts", 0x100001, line.size()},
        {"exactly the limit is kept", 0x100000, 0x100000 + line.size()},
        {"a small file grows", 10, 10 + line.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill("log.txt", c.before);
        EXPECT_EQ(FileAppend(at("log.txt").c_str(), bytes(line), size(line)), 0);
        EXPECT_EQ(fs::file_size(at("log.txt")), c.after);
    }
    fs::remove(at("log.txt"));
    EXPECT_EQ(FileAppend(at("log.txt").c_str(), bytes(line), size(line)), 0) << "a missing file is created";
    EXPECT_EQ(fs::file_size(at("log.txt")), line.size());
}

TEST_F(DeviceFiles, ResultCodes) {
    const std::string data = "x";
    EXPECT_EQ(FileAppend(nullptr, bytes(data), 1), -1);
    EXPECT_EQ(FileAppend(at("a.txt").c_str(), nullptr, 1), -1);
    EXPECT_EQ(FileAppend(at("a.txt").c_str(), bytes(data), -1), -1);
    // Bad arguments give -1; a path that cannot be opened or deleted gives -2.
    EXPECT_EQ(FileAppend(at("no/such/dir/a.txt").c_str(), bytes(data), 1), -2);

    fill("del.txt", 3);
    EXPECT_EQ(FileDel(at("del.txt").c_str()), 0);
    EXPECT_FALSE(fs::exists(at("del.txt")));
    EXPECT_EQ(FileDel(at("del.txt").c_str()), -2);
    EXPECT_EQ(FileDel(nullptr), -1);
}

}  // namespace
