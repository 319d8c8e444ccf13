// "tarvix firmware update FILE": downloads an SP image block by block with a progress display; an
// SP left in its boot loader by an interrupted update gets the image again.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "connection.h"
#include "line.h"
#include "report.h"
#include "table.h"
#include "tarvix/load.h"
#include "tarvix/system.h"
#include "tarvix/types.h"

namespace {

using tool::kOk;
using tool::kRefused;
using tool::kUsage;
using tool::locked;

constexpr u32 kBlock = 1024;
constexpr int kBarWidth = 40;
constexpr unsigned kLogStep = 10;  // percent between lines when stdout is not a terminal

bool readFile(const char* path, std::vector<u8>& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    u8 buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// A bar redrawn in place on a terminal; in a log one line at every 10%.
class Progress {
public:
    explicit Progress(u32 total) : total_(total), tty_(isatty(STDOUT_FILENO) == 1) {}

    void show(u32 done) {
        const unsigned pct = static_cast<unsigned>(100ull * done / total_);
        const u32 blocks = (total_ + kBlock - 1) / kBlock;
        if (tty_) {
            const int filled = static_cast<int>(static_cast<unsigned long long>(done) * kBarWidth / total_);
            std::printf("\r[");
            for (int i = 0; i < kBarWidth; ++i) std::putchar(i < filled ? '#' : '.');
            std::printf("] %3u%%  block %u/%u", pct, (done + kBlock - 1) / kBlock, blocks);
            if (done == total_) std::printf("\n");
        } else if (pct >= next_) {
            std::printf("%3u%%  block %u/%u\n", pct, (done + kBlock - 1) / kBlock, blocks);
            next_ = (pct / kLogStep + 1) * kLogStep;
        }
        std::fflush(stdout);
    }

    // Ends a bar left half drawn, so an error starts on its own line.
    void abandon() const {
        if (tty_) std::printf("\n");
        std::fflush(stdout);
    }

private:
    u32 total_;
    bool tty_;
    unsigned next_ = 0;
};

// Size, blocks and check, once the boot loader listens.
int download(const std::vector<u8>& image) {
    const u32 total = static_cast<u32>(image.size());
    if (int e = tool::report("load type", locked("sdkLoadType", sdkLoadType)); e != kOk) return e;
    if (int e = tool::report("load size", locked("sdkLoadSize", [&] { return sdkLoadSize(total); })); e != kOk)
        return e;
    Progress progress(total);
    progress.show(0);
    for (u32 off = 0; off < total; off += kBlock) {
        const u32 n = total - off < kBlock ? total - off : kBlock;
        const s32 ret = locked("sdkLoadData", [&] { return sdkLoadData(n, image.data() + off); });
        if (ret != 0) {
            progress.abandon();
            char what[64];
            std::snprintf(what, sizeof what, "block %u", off / kBlock + 1);
            return tool::report(what, ret);
        }
        progress.show(off + n);
    }
    if (int e = tool::report("image check", locked("sdkCheckData", sdkCheckData)); e != kOk) return e;
    std::printf("firmware installed, SP back in its application\n");
    return kOk;
}

int update(const char* path) {
    std::vector<u8> image;
    if (!readFile(path, image)) {
        tool::complain("firmware update: cannot read %s: %s", path, std::strerror(errno));
        return kRefused;
    }
    // Nothing is sent for an image the boot loader could only refuse or, worse, install.
    if (image.empty()) {
        tool::complain("firmware update: %s is empty; nothing was sent", path);
        return kRefused;
    }
    if (image.size() > 0xFFFFFFFFu) {
        tool::complain("firmware update: %s is larger than 4 GiB", path);
        return kRefused;
    }
    std::printf("firmware %s: %zu bytes\n", path, image.size());
    std::fflush(stdout);
    const s32 init = locked("sdkSysInit", sdkSysInit);
    if (init != 0) {
        // An SP whose last update was cut short stays in its boot loader, which answers only its own
        // commands: ask it for the load type, and carry on from there when it answers.
        if (locked("sdkLoadType", sdkLoadType) == 0) {
            tool::complain(
                "firmware update: the SP is in its boot loader (an update was interrupted); "
                "sending the image again");
            return download(image);
        }
        return tool::unreachable(init);
    }
    if (int e = tool::report("jump to the boot loader", locked("sdkJumpBoot", sdkJumpBoot)); e != kOk) return e;
    return download(image);
}

int firmware(const tool::Command& self, const tool::Args& args) {
    tool::Line line(self, args);
    if (!line.positional(2, 2) || !line.oneOf(0, "action", {"update"})) return kUsage;
    return update(line[1].c_str());
}

const bool registered = tool::registerCommand(
    {"firmware", "update FILE", "download an SP image",
     "update FILE  sends the image in FILE (not empty, at most 4 GiB) to the SP's boot loader in blocks\n"
     "             of 1024 bytes, then has it checked and started. Progress is a bar on a terminal and\n"
     "             a line per 10% otherwise. When the SP is found in its boot loader (an earlier update\n"
     "             was interrupted), the image is sent again from the start.\n",
     firmware});

}  // namespace
