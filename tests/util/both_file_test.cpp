// File helpers on real files in a temporary folder, run against the copy of the library this test is linked with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hosts/sysroot.h"
#include "tarvix/util.h"

namespace {
namespace fs = std::filesystem;
// Marks a refused argument, as opposed to the -1 expected when the file system itself gets in the
// way, for example through a missing file.
constexpr s32 kArg = COPY_ARG_ERR;

// The pointer is only good while s lives. With a literal, as in bytes("abc"), s is a temporary
// that lasts to the end of the full expression, long enough for the library call but not for
// storing the pointer.
const u8* bytes(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }
s32 size(const std::string& s) { return static_cast<s32>(s.size()); }

class FileHelpers : public testing::Test {
protected:
    hosts::TempDir dir;

    // rel must be relative, since joining an absolute path would discard the folder.
    std::string at(const std::string& rel) const { return (dir.path() / rel).string(); }
    void put(const std::string& rel, const std::string& content) const {
        fs::create_directories(fs::path(at(rel)).parent_path());
        // The unnamed stream is closed at the end of this statement, so the content is on file
        // before the library opens it.
        std::ofstream(at(rel), std::ios::binary) << content;
    }
    // A file that cannot be opened also yields an empty string, so an empty result alone does not
    // prove that the file exists.
    std::string get(const std::string& rel) const {
        std::ifstream in(at(rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A relative path under the folder whose longest directory prefix is exactly n characters.
    std::string withPrefixOf(std::size_t n) const {
        // With a folder path of 20 characters base is 21, and n = 64 asks for 42 letters: 21 + 42
        // + the closing "/" is 64.
        std::size_t base = dir.path().string().size() + 1;  // the folder and its "/"
        // Leaves room for at least one letter and keeps the unsigned subtraction below from
        // wrapping round.
        if (n < base + 2) return "";
        return std::string(n - base - 1, 'd') + "/f.bin";
    }
};

TEST_F(FileHelpers, WriteCreatesMissingParentsAndReplacesContent) {
    ASSERT_EQ(sdkFileWrite(at("x/y/z.bin").c_str(), bytes("abcdef"), 6), 0);
    EXPECT_TRUE(fs::is_directory(at("x/y")));
    EXPECT_EQ(get("x/y/z.bin"), "abcdef");
    // Shorter than the first content, so any tail left from "abcdef" would show.
    ASSERT_EQ(sdkFileWrite(at("x/y/z.bin").c_str(), bytes("xy"), 2), 0);
    EXPECT_EQ(get("x/y/z.bin"), "xy");
    ASSERT_EQ(sdkFileWrite(at("x/y/z.bin").c_str(), bytes(""), 0), 0);
    // Checked by size because get() could not tell an empty file from a missing one.
    EXPECT_EQ(sdkFileGetSize(at("x/y/z.bin").c_str()), 0);
}

// len goes in as the number of bytes wanted and comes back as the number read. Reaching the end is
// no error: 10 bytes asked from offset 8 of a 10-byte file return 0 with len 2.
TEST_F(FileHelpers, ReadCountsWhatItGotAndStaysInTheBuffer) {
    put("r.bin", "0123456789");
    struct Case {
        const char* name;
        s32 offset, len, rc, got;
        const char* data;
    } cases[] = {
        {"whole file", 0, 10, 0, 10, "0123456789"}, {"part from an offset", 3, 4, 0, 4, "3456"},
        {"short at the end", 8, 10, 0, 2, "89"},    {"at the end", 10, 4, 0, 0, ""},
        {"beyond the end", 50, 4, 0, 0, ""},        {"nothing asked", 0, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        u8 buf[32];
        std::memset(buf, 0xA5, sizeof buf);
        s32 len = c.len;
        EXPECT_EQ(sdkFileRead(at("r.bin").c_str(), buf, c.offset, &len), c.rc);
        EXPECT_EQ(len, c.got);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(c.got)), c.data);
        // Bytes beyond the count must keep the fill value, so a short read may not clear or pad
        // the rest.
        for (std::size_t i = static_cast<std::size_t>(c.got); i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xA5) << i;
    }
    u8 buf[4];
    s32 len = 4;
    EXPECT_EQ(sdkFileRead(at("missing.bin").c_str(), buf, 0, &len), -1);
    EXPECT_EQ(len, 0);
    // The failed read above set len to 0, so it is assigned anew before each argument check that
    // depends on it.
    len = -1;
    EXPECT_EQ(sdkFileRead(at("r.bin").c_str(), buf, 0, &len), kArg);
    len = 4;
    EXPECT_EQ(sdkFileRead(at("r.bin").c_str(), buf, -1, &len), kArg);
    EXPECT_EQ(sdkFileRead(nullptr, buf, 0, &len), kArg);
    EXPECT_EQ(sdkFileRead(at("r.bin").c_str(), buf, 0, nullptr), kArg);
}

TEST_F(FileHelpers, AppendAndInsert) {
    ASSERT_EQ(sdkFileAppend(at("a/log.txt").c_str(), bytes("one"), 3), 0);
    ASSERT_EQ(sdkFileAppend(at("a/log.txt").c_str(), bytes("two"), 3), 0);
    EXPECT_EQ(get("a/log.txt"), "onetwo");

    put("i.bin", "0123456789");
    // Despite its name the call overwrites in place: "ab" at offset 3 replaces "34" and the size
    // stays 10.
    ASSERT_EQ(sdkFileInsert(at("i.bin").c_str(), bytes("ab"), 3, 2), 0);
    EXPECT_EQ(get("i.bin"), "012ab56789");
    // Offset 12 lies past the 10 bytes present, so the gap at 10 and 11 is filled with zeros and
    // the file grows to 14.
    ASSERT_EQ(sdkFileInsert(at("i.bin").c_str(), bytes("ZZ"), 12, 2), 0);
    EXPECT_EQ(get("i.bin"), std::string("012ab56789\0\0ZZ", 14));
    ASSERT_EQ(sdkFileInsert(at("b/c/new.bin").c_str(), bytes("x"), 0, 1), 0);
    EXPECT_EQ(get("b/c/new.bin"), "x");
}

TEST_F(FileHelpers, TruncateKeepsContentUpToTheLength) {
    put("t.bin", "0123456789");
    ASSERT_EQ(sdkFileTruncate(at("t.bin").c_str(), 4), 0);
    EXPECT_EQ(get("t.bin"), "0123");
    // Growing back from 4 to 6 must give zero bytes, not the old "45".
    ASSERT_EQ(sdkFileTruncate(at("t.bin").c_str(), 6), 0);
    EXPECT_EQ(get("t.bin"), std::string("0123\0\0", 6));
    EXPECT_EQ(sdkFileTruncate(at("missing.bin").c_str(), 0), -1);
    EXPECT_FALSE(fs::exists(at("missing.bin")));
    EXPECT_EQ(sdkFileTruncate(at("t.bin").c_str(), -1), kArg);
    EXPECT_EQ(sdkFileTruncate(nullptr, 0), kArg);
}

TEST_F(FileHelpers, DeleteAndSize) {
    put("d.bin", "12345");
    EXPECT_EQ(sdkFileGetSize(at("d.bin").c_str()), 5);
    EXPECT_EQ(sdkFileDel(at("d.bin").c_str()), 0);
    EXPECT_FALSE(fs::exists(at("d.bin")));
    EXPECT_EQ(sdkFileDel(at("d.bin").c_str()), -1);
    EXPECT_EQ(sdkFileGetSize(at("d.bin").c_str()), -1);
    EXPECT_EQ(sdkFileDel(nullptr), kArg);
    EXPECT_EQ(sdkFileGetSize(nullptr), kArg);
}

// Only names followed by a "/" are created, so "p/s/file" makes p and p/s but nothing called file.
TEST_F(FileHelpers, CreateDirMakesEveryPrefix) {
    EXPECT_EQ(sdkFileCreateDir(at("p/q/r/").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(at("p/q/r")));
    EXPECT_EQ(sdkFileCreateDir(at("p/q/r/").c_str()), 0) << "existing directories are left";
    EXPECT_EQ(sdkFileCreateDir(at("p/s/file").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(at("p/s")));
    EXPECT_FALSE(fs::exists(at("p/s/file"))) << "the last name is not a directory prefix";
    put("plain", "x");
    EXPECT_EQ(sdkFileCreateDir(at("plain/sub/").c_str()), -1) << "a file in the way is a failure";
    EXPECT_EQ(sdkFileCreateDir(nullptr), kArg);
}

TEST_F(FileHelpers, DirectoryPrefixesAreCappedAt64Characters) {
    std::string fits = withPrefixOf(64), tooLong = withPrefixOf(65);
    // The skip also leaves the test, so the lines below never run with an empty path.
    if (fits.empty()) GTEST_SKIP() << "temporary folder path too long for the 64-character case";
    EXPECT_EQ(sdkFileCreateDir(at(fits).c_str()), 0);
    EXPECT_TRUE(fs::is_directory(fs::path(at(fits)).parent_path()));

    // One character over the cap is refused as an argument, and the folder must not appear.
    EXPECT_EQ(sdkFileCreateDir(at(tooLong).c_str()), kArg);
    EXPECT_FALSE(fs::exists(fs::path(at(tooLong)).parent_path()));
    // Writing skips the long prefix: the file cannot be made until its folder exists.
    EXPECT_EQ(sdkFileWrite(at(tooLong).c_str(), bytes("x"), 1), -1);
    fs::create_directories(fs::path(at(tooLong)).parent_path());
    // The same path succeeds once its folder exists, which shows that the cap limits creating
    // directories and not opening files.
    EXPECT_EQ(sdkFileWrite(at(tooLong).c_str(), bytes("x"), 1), 0);
}

TEST_F(FileHelpers, WritersRefuseBadArguments) {
    std::string p = at("w.bin");
    const std::string data = "abc";
    EXPECT_EQ(sdkFileWrite(nullptr, bytes(data), size(data)), kArg);
    EXPECT_EQ(sdkFileWrite(p.c_str(), nullptr, 1), kArg);
    EXPECT_EQ(sdkFileWrite(p.c_str(), bytes(data), -1), kArg);
    EXPECT_EQ(sdkFileAppend(nullptr, bytes(data), size(data)), kArg);
    EXPECT_EQ(sdkFileAppend(p.c_str(), bytes(data), -1), kArg);
    EXPECT_EQ(sdkFileInsert(p.c_str(), bytes(data), -1, size(data)), kArg);
    EXPECT_EQ(sdkFileInsert(p.c_str(), nullptr, 0, 1), kArg);
    // Covers all the refused calls above at once: none of them may have created the file before
    // checking its arguments.
    EXPECT_FALSE(fs::exists(p));
    EXPECT_EQ(sdkFileWrite(at("plain").c_str(), bytes(data), size(data)), 0);
    // "plain" is a regular file, so no folder can be made there. The arguments are fine, hence -1
    // and not kArg.
    EXPECT_EQ(sdkFileWrite(at("plain/under.bin").c_str(), bytes(data), size(data)), -1);
}

}  // namespace
