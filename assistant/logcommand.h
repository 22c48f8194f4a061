#pragma once

#include "assistant/commandline.h"

// Runs log on the event loop of the running QCoreApplication; returns the exit status.
int RunLog(const LogArguments& arguments);
