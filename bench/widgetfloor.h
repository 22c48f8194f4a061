#pragma once

// CPU (% of one core) of a bare Qt window that makes, every 50 ms for the given time, the
// widget updates one poll and its reply make in the tool: the busy and connected lamps, the
// two counters, the sent and received text boxes. No port, no decoding. On this machine it
// is the floor under the tool's own CPU figure, measured in the same run.
double MeasureWidgetFloorPercent(int seconds);
