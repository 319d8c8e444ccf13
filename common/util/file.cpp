// File helpers of both libraries on paths given by the caller, plus the device library's log-file
// pair FileDel/FileAppend. Every file is opened and closed within the call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/lib_copy.h"
#include "tarvix/util.h"

namespace {
constexpr int kFail = -1;
constexpr std::size_t kMaxDirPrefix = 64;
constexpr mode_t kDirMode = 0777;
constexpr mode_t kFileMode = 0666;

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closes now so a failing close (lost write-back) is seen by the caller.
    bool close() {
        int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
};

int openRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const u8* data, s32 len, off_t offset, bool positioned) {
    std::size_t done = 0, total = static_cast<std::size_t>(len);
    while (done < total) {
        ssize_t n = positioned ? ::pwrite(fd, data + done, total - done, offset + static_cast<off_t>(done))
                               : ::write(fd, data + done, total - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool isDirectory(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the directory of every prefix ending in "/". Prefixes are capped at kMaxDirPrefix
// characters; since they only grow, the first longer one ends the walk.
bool makeParents(const char* path) {
    char prefix[kMaxDirPrefix + 1];
    for (std::size_t i = 0; path[i] != 0; ++i) {
        if (path[i] != '/') continue;
        if (i + 1 > kMaxDirPrefix) break;
        std::memcpy(prefix, path, i + 1);
        prefix[i + 1] = 0;
        if (::mkdir(prefix, kDirMode) != 0 && !(errno == EEXIST && isDirectory(prefix))) return false;
    }
    return true;
}

bool hasLongPrefix(const char* path) {
    const char* last = std::strrchr(path, '/');
    return last != nullptr && static_cast<std::size_t>(last - path) + 1 > kMaxDirPrefix;
}

// Opens for writing; when that fails, makes the missing parents and tries once more.
// Writes at offset (positioned) or where the flags put the file position.
s32 writeFile(const char* path, const u8* data, s32 len, int flags, off_t offset, bool positioned) {
    if (path == nullptr || data == nullptr || len < 0 || offset < 0) return common::kArgErr;
    flags |= O_WRONLY | O_CREAT | O_SYNC | O_CLOEXEC;
    Fd f(openRetrying(path, flags, kFileMode));
    if (f.fd < 0) {
        makeParents(path);
        // Truncation stays on for sdkFileWrite: had the first open failed on an existing file,
        // keeping its old tail would leave stale bytes after the new content.
        f.fd = openRetrying(path, flags, kFileMode);
        if (f.fd < 0) return kFail;
    }
    if (!writeAll(f.fd, data, len, offset, positioned) || ::fsync(f.fd) != 0) return kFail;
    return f.close() ? 0 : kFail;
}
}  // namespace

extern "C" {

s32 sdkFileCreateDir(const char* pcPath) {
    if (pcPath == nullptr) return common::kArgErr;
    // Checked before anything is made, so a refused path leaves no half-built tree.
    if (hasLongPrefix(pcPath)) return common::kArgErr;
    return makeParents(pcPath) ? 0 : kFail;
}

s32 sdkFileRead(const char* pcPath, u8* pucOut, s32 siOffset, s32* psiLen) {
    if (pcPath == nullptr || pucOut == nullptr || psiLen == nullptr || *psiLen < 0 || siOffset < 0) {
        return common::kArgErr;
    }
    std::size_t want = static_cast<std::size_t>(*psiLen);
    *psiLen = 0;
    Fd f(openRetrying(pcPath, O_RDONLY | O_CLOEXEC, 0));
    if (f.fd < 0 || ::lseek(f.fd, siOffset, SEEK_SET) < 0) return kFail;
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(f.fd, pucOut + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return kFail;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    *psiLen = static_cast<s32>(got);
    return 0;
}

s32 sdkFileWrite(const char* pcPath, const u8* pucData, s32 siLen) {
    return writeFile(pcPath, pucData, siLen, O_TRUNC, 0, false);
}

s32 sdkFileAppend(const char* pcPath, const u8* pucData, s32 siLen) {
    return writeFile(pcPath, pucData, siLen, O_APPEND, 0, false);
}

s32 sdkFileInsert(const char* pcPath, const u8* pucData, s32 siOffset, s32 siLen) {
    return writeFile(pcPath, pucData, siLen, 0, siOffset, true);
}

s32 sdkFileDel(const char* pcPath) {
    if (pcPath == nullptr) return common::kArgErr;
    return ::unlink(pcPath) == 0 ? 0 : kFail;
}

s32 sdkFileGetSize(const char* pcPath) {
    if (pcPath == nullptr) return common::kArgErr;
    struct stat st;
    if (::stat(pcPath, &st) != 0 || st.st_size > INT32_MAX) return kFail;
    return static_cast<s32>(st.st_size);
}

s32 sdkFileTruncate(const char* pcPath, s32 siLen) {
    if (pcPath == nullptr || siLen < 0) return common::kArgErr;
    // The content up to siLen is kept: emptying it first would lose data the caller still wants.
    Fd f(openRetrying(pcPath, O_WRONLY | O_CLOEXEC, 0));
    if (f.fd < 0 || ::ftruncate(f.fd, siLen) != 0) return kFail;
    return f.close() ? 0 : kFail;
}

}  // extern "C"

#if defined(TARVIX_COPY_DEVICE)
namespace {
// A log file kept by FileAppend starts again once it passes this size.
constexpr off_t kAppendRestartSize = 0x100000;
constexpr s32 kNullArg = -1;
constexpr s32 kCannotOpen = -2;
constexpr s32 kCannotRemove = -2;
constexpr s32 kWriteFailed = -3;
}  // namespace

extern "C" {

s32 FileDel(const char* pcPath) {
    if (pcPath == nullptr) return kNullArg;
    return ::unlink(pcPath) == 0 ? 0 : kCannotRemove;
}

s32 FileAppend(const char* pcPath, const u8* pucData, s32 siLen) {
    if (pcPath == nullptr || pucData == nullptr || siLen < 0) return kNullArg;
    struct stat st;
    if (::stat(pcPath, &st) == 0 && st.st_size > kAppendRestartSize && ::unlink(pcPath) != 0) return kCannotOpen;
    Fd f(openRetrying(pcPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kFileMode));
    if (f.fd < 0) return kCannotOpen;
    if (!writeAll(f.fd, pucData, siLen, 0, false)) return kWriteFailed;
    return f.close() ? 0 : kWriteFailed;
}

}  // extern "C"
#endif
