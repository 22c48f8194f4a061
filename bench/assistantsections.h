#pragma once

#include "bench/benchoptions.h"
#include "bench/figures.h"

#include <string>

// The calibration assistant's sections of the table: Find of one sensor, the sweep with
// nothing on the line, and Watch for o.watchSeconds. Measures them and adds their rows.
void AddAssistantSections(FigureTable& table, const Options& o, const std::string& scratch,
                          const std::string& logDir);

// Only those sections (--assistant), or only Watch for o.minutes (--watch-soak), printed as
// their own table. Returns the bench's exit status.
int RunAssistant(const Options& o, const std::string& scratch);
