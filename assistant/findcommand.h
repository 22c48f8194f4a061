#pragma once

#include "assistant/commandline.h"

// Runs find on the event loop of the running QCoreApplication; returns the exit status.
int RunFind(const FindArguments& arguments);
