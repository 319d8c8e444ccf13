// "tarvix firmware update FILE": downloads an SP image block by block with a progress bar.
#include <cstdio>
#include <vector>

#include "command.h"
#include "tarvix/load.h"
#include "tarvix/system.h"
#include "tarvix/types.h"

namespace {

constexpr u32 kBlock = 1024;
constexpr int kBarWidth = 40;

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

void bar(u32 done, u32 total) {
    const int filled =
        total == 0 ? kBarWidth : static_cast<int>(static_cast<unsigned long long>(done) * kBarWidth / total);
    std::printf("\r[");
    for (int i = 0; i < kBarWidth; ++i) std::putchar(i < filled ? '#' : '.');
    std::printf("] %3u%%  block %u/%u", total == 0 ? 100u : static_cast<unsigned>(100ull * done / total),
                (done + kBlock - 1) / kBlock, (total + kBlock - 1) / kBlock);
    std::fflush(stdout);
}

int fail(const char* step, s32 ret) {
    std::printf("\n%s failed: %d\n", step, static_cast<int>(ret));
    return 1;
}

// The steps of sdkUpdateFirmware, one block at a time so the bar can follow.
int update(const char* path) {
    std::vector<u8> image;
    if (!readFile(path, image)) {
        std::fprintf(stderr, "tarvix: cannot read %s\n", path);
        return 1;
    }
    s32 ret = sdkSysInit();
    if (ret != 0) return fail("initialisation", ret);
    const u32 total = static_cast<u32>(image.size());
    std::printf("firmware %s: %u bytes\n", path, total);
    if ((ret = sdkJumpBoot()) != 0) return fail("jump to the boot loader", ret);
    if ((ret = sdkLoadType()) != 0) return fail("load type", ret);
    if ((ret = sdkLoadSize(total)) != 0) return fail("load size", ret);
    bar(0, total);
    for (u32 off = 0; off < total; off += kBlock) {
        const u32 n = total - off < kBlock ? total - off : kBlock;
        if ((ret = sdkLoadData(n, image.data() + off)) != 0) return fail("block", ret);
        bar(off + n, total);
    }
    if ((ret = sdkCheckData()) != 0) return fail("image check", ret);
    std::printf("\nfirmware installed, SP back in its application\n");
    return 0;
}

int firmware(const tool::Args& args) {
    if (args.size() == 2 && args[0] == "update") return update(args[1].c_str());
    std::fprintf(stderr, "usage: tarvix firmware update FILE\n");
    return 2;
}

const bool registered = tool::registerCommand({"firmware", "update FILE: download an SP image", firmware});

}  // namespace
