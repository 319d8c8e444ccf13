// Raw terminal ports: the UART driver's SP port and the user's serial ports open them the same way.
#pragma once
#include <termios.h>

#include "tarvix/types.h"

namespace sp {

// Opens a node (fixed paths resolved by the platform seam) raw and non-blocking at the termios
// speed code; the descriptor, or -1.
int openRawTty(const char* node, speed_t code);

}  // namespace sp
