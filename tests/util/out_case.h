// Table driver for conversions that write into a caller's buffer: each case runs one call into a
// buffer full of canary bytes and checks the result, the bytes written and that nothing beyond them changed.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/hex.h"
#include "tarvix/types.h"

namespace utiltest {

inline constexpr u8 kCanary = 0xA5;

struct OutCase {
    const char* name;
    std::function<s32(u8* out)> call;
    s32 rc;
    std::vector<u8> out;  // what the call leaves at the start of the buffer; empty: nothing written
};

inline std::vector<u8> hex(const std::string& h) { return testsupport::fromHex(h); }
// Expected text with its terminating NUL.
inline std::vector<u8> text(const std::string& t) {
    std::vector<u8> v(t.begin(), t.end());
    v.push_back(0);
    return v;
}
inline const u8* u(const char* s) { return reinterpret_cast<const u8*>(s); }
inline s32 len(const char* s) { return static_cast<s32>(std::strlen(s)); }

inline void runOutCases(const std::vector<OutCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        u8 buf[128];
        std::memset(buf, kCanary, sizeof buf);
        EXPECT_EQ(c.call(buf), c.rc);
        EXPECT_EQ(testsupport::toHex(buf, c.out.size()), testsupport::toHex(c.out));
        std::vector<u8> rest(buf + c.out.size(), buf + sizeof buf);
        EXPECT_EQ(rest, std::vector<u8>(rest.size(), kCanary)) << "written past the output";
    }
}

}  // namespace utiltest
