#pragma once

#include "bench/pollingmatrix.h"
#include "bench/sidebysidetable.h"

// The side-by-side sections of one platform, each figure against its target: a section per
// baud rate, its columns the delivery models, then the floor over all of them.
// mbpollMsPerPoll is the reference master's CPU per poll (0 when it did not run).
void AddPlatformSections(SideBySideTable& table, const PlatformFigures& figures,
                         double mbpollMsPerPoll);
