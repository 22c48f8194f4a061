#pragma once

#include "assistant/commandline.h"

// Prints the calibration history; returns the exit status.
int RunHistory(const HistoryArguments& arguments);
