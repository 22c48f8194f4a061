#pragma once

#include "bench/figures.h"

#include <string>

// The chamber-load's history as the window saves it (--history, and the last section of
// --chamber): 32 sensors after four hours at one reading a second, saved into a real SQLite
// file in the scratch folder at each step of a run: the first save, every write of an offset
// (one quantity of one sensor each), the judgement with half an hour of as-left settling, and
// the end. Each step's time and what it added to the write-ahead log, beside a commit of one
// small row in the same file (the disk's own floor).
void AddHistoryRows(FigureTable& table, const std::string& scratch);

// --history alone; returns the bench's exit status.
int RunHistory(const std::string& scratch);
