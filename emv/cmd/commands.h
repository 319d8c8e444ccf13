// Kernel-wide state the card commands keep: the EC balance of the last GENERATE AC and the flag that
// lets a transaction-log read accept a blocked application's FCI.
#pragma once
#include "tarvix/types.h"

// 6 bytes, 12 BCD digits; a first byte of 01 marks it absent.
extern u8 _gucBalance[6];
extern u8 _gucIsReadTransLog;

namespace cmd {
inline constexpr u8 kBalanceAbsent = 0x01;
void markBalanceAbsent();
}  // namespace cmd
