#pragma once

#include "bench/keyvalues.h"
#include "bench/pollingmatrix.h"

// One column's figures as the polling child prints them, on a line of their own
// ("row baud=9600 delivery=byte polls=57 ... pairs=tool/floor,tool/floor,..."), and as the
// bench reads that line back: both sides go by one list of keys.
void PrintRow(const DeliveryFigures& d);
// The figures of a line PrintRow wrote, its words read as keys and values.
DeliveryFigures RowFigures(const KeyValues& fields);
