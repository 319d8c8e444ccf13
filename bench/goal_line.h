// One line per goal, the same in every benchmark so a reader (or a script) finds them:
//   name: ours X, floor Y, ratio Z (goal G) [met|not met]
// "floor" is the best the work can cost (a bare pty, the wire), "peer" another implementation.
#pragma once
#include <cstdio>

namespace benchgoal {
inline void line(const char* name, double ours, const char* against, double floor, const char* unit, double goal,
                 const char* note = nullptr) {
    const double ratio = floor > 0 ? ours / floor : 0;
    std::printf("%s: ours %.1f %s, %s %.1f %s, ratio %.2f (goal %.2f) %s%s%s\n", name, ours, unit, against, floor, unit,
                ratio, goal, ratio <= goal ? "met" : "not met", note ? "; " : "", note ? note : "");
    std::fflush(stdout);
}
}  // namespace benchgoal
