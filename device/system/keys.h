// The transport key the library shares with the SP: a build setting, replaced at run time by sdkUpdataSdkKey.
#pragma once
#include "tarvix/types.h"

extern "C" {
// 16 bytes, a double-length 3DES key. Read by the initialisation challenge and the card-data deciphering.
extern u8 desKey[16];
}
