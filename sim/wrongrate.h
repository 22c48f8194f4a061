#pragma once

#include "sim/rtu.h"

namespace sim {

// What a UART set to readBaud hands over when a frame goes out at sentBaud, 8N1: it takes every
// low level after a stop bit for a start bit and samples the bits in the middle of its own bit
// times, so the reader gets a few bytes of junk, more or fewer than were sent. A stop bit read
// low is a framing error; Linux passes such a byte on unchanged when parity checks are off, as
// here. Deterministic: the same frame at the same two rates always reads the same.
Bytes readAtWrongRate(const Bytes& sent, int sentBaud, int readBaud);

} // namespace sim
