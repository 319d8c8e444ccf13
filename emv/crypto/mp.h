// Internal face of the kernel's mp_ unit library: the process-wide unit count.
#pragma once

namespace crypto {
// The number of 16-bit units every mp_ operation works on (1..130).
void mpSetPrecision(int units);
int mpPrecision();
}  // namespace crypto
