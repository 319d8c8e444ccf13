// Initiate application processing and read application data.
#pragma once
#include "tarvix/types.h"

namespace init {
inline constexpr s32 kRetryFinalSelect = 16;
}

extern "C" {
s32 _AppInit(void);
s32 _ReadAppData(void);
u8 MatchTrack2AndPan(const char* pcTrack2, const char* pcPan);
}
