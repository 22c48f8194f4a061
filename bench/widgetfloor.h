#pragma once

// A bare Qt window that makes, every 50 ms for the given time, the widget updates one poll and
// its reply make in the tool: the busy and connected lamps, the two counters, the sent and
// received text boxes. No port, no decoding. On this machine it is the floor under the tool's
// own CPU figure, measured in the same run.
struct FloorFigures {
    double cpuPercent = 0;     // of one core
    double msPerCycle = 0;     // CPU per 50 ms cycle
    double paintsPerCycle = 0; // paint events of all its widgets
};

FloorFigures MeasureWidgetFloor(int seconds);
