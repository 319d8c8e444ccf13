// The tool's CA key file, read by the hosts kit and reported the tool's way.
#include "ca_keys.h"

#include <cerrno>
#include <cstring>

#include "hosts/capk_file.h"
#include "report.h"

namespace tool::emv {

int loadCapkFile(const std::string& path, bool required) {
    const hosts::CapkFile f = hosts::loadCapkFile(path);
    if (!f.readable) {
        const int why = errno;
        if (required) {
            complain("--capk: cannot read %s: %s", path.c_str(), std::strerror(why));
            return kUsage;
        }
        complain("no CA key file %s (--capk FILE names one): offline data authentication will fail", path.c_str());
        return kOk;
    }
    if (f.line != 0) {
        complain("%s:%d: %s", path.c_str(), f.line, f.error.c_str());
        return kUsage;
    }
    if (f.keys == 0) complain("no CA key in %s: offline data authentication will fail", path.c_str());
    return kOk;
}

s32 capkCount() { return hosts::capkCountOrOne(); }

}  // namespace tool::emv
