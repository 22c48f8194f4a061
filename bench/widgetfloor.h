#pragma once

// A bare Qt window that makes, every 50 ms for the given time, the widget updates one poll and
// its reply make in the tool: the busy and connected lamps, the two counters, the sent and
// received text boxes. No port, no decoding. On this machine it is the floor under the tool's
// own CPU figure, measured in the same run.
struct FloorFigures {
    double cpuPercent = 0;     // of one core
    double msPerCycle = 0;     // CPU per 50 ms cycle
    double paintsPerCycle = 0; // paint events of all its widgets
    int cycles = 0;
};

enum class FloorWidgets {
    // As the serial path's targets were set against: style-sheet lamps, plain text boxes.
    AsTheyStood,
    // As the window builds them now: lamps that fill their own ground, the window's byte boxes.
    LikeTheWindow,
};

FloorFigures MeasureWidgetFloor(int seconds, FloorWidgets widgets = FloorWidgets::AsTheyStood);
