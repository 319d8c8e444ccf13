// The PIN data a native host answers the kernel's PIN callback with, from the digits its cardholder
// entered: the card's plaintext PIN block, and that block enciphered under the ICC's PIN key.
#pragma once
#include <cstddef>
#include <string>

#include "nalvo/crypto.h"
#include "tarvix/types.h"

namespace hosts {

inline constexpr std::size_t kPinBlockLen = 8;

// The ISO 9564 format 2 block (2N, the digits, F padding) of 4 to 12 digits; false for anything else.
bool offlinePinBlock(const std::string& digits, u8 (&out)[kPinBlockLen]);

// Fills n bytes of the padding behind the enciphered block; non-zero when it cannot (GetRand does so).
using PinPadding = s32 (*)(u8* out, u32 n);

// The enciphered PIN data for VERIFY: 7F, the block, the card's 8-byte challenge and padding to the
// modulus length, through the key's public operation into out (the modulus length). False for a key
// outside 25 to 248 bytes, a padding or an operation that failed.
bool encipherPinBlock(const u8 (&block)[kPinBlockLen], const u8* challenge, const EmvRsaPublicKey& key,
                      PinPadding padding, u8* out);

// The kernel's PIN callback answered from digits: kind 0 and 1 the block, kind 2 the block enciphered
// under key (the callback's pvIccPinKey). False when the digits are no PIN or the encipherment failed.
bool pinData(u8 kind, const std::string& digits, const u8* challenge, const void* key, PinPadding padding, u8* out);

}  // namespace hosts
