#pragma once

#include "bench/samesecondspairs.h"

#include <string>
#include <vector>

// Cyclic polling at 50 ms, at 9600 and 19200 baud, over each way a line delivers a reply
// (byte by byte, a UART FIFO, a USB adapter's 1 ms and 16 ms latency timer), on one Qt
// platform per child process of the bench: the offscreen platform, and xcb on a real X server.
// Beside each child runs the bare-window floor on the same platform, its widgets as they stood,
// sampled with the tool over the same slices of every column.
//
// Where its parts are: pollingrows.cpp (the child that polls), pollingplatform.cpp (the bench
// starting that child and reading its rows back), pairfigures.cpp (the figures taken pair by
// pair), pollingsections.cpp (the table's sections against their targets).

inline const std::vector<std::string> kDeliveries{"byte", "fifo", "usb1", "usb16"};
inline constexpr int kMatrixBauds[] = {9600, 19200};
// CPU time on this kind of machine is not steadier than this, even over the same seconds.
inline constexpr double kCpuTimeRatioLimit = 1.2;
// Each column is cut into this many slices, each a pair of the tool's and the floor's figures.
inline constexpr int kSlicesPerColumn = 12;

struct DeliveryFigures {
    int baud = 0;
    std::string delivery;
    double polls = 0;
    double repliesSent = 0;
    double decoded = 0;
    double lost = 0;         // answered in time, never shown
    double lateFromLine = 0; // the reply's last byte came too late for the next request
    double ratePercent = 0;  // of the set rate
    double cpuMsPerPoll = 0;
    double readsPerReply = 0;
    double wakeupsPerReply = 0;
    double paintsPerPoll = 0;
    double addedMedianMs = 0; // tick -> request written, plus reply's last byte -> rows updated
    double tickToWriteMedianMs = 0;
    double replyToRowsMedianMs = 0;
    double replyToReadMedianMs = 0; // of which the line and the kernel, until the tool's read
    double readToRowsMedianMs = 0;  // and the tool, from that read to the rows
    double tickToWriteP99Ms = 0;
    double untimedReplies = 0;
    std::vector<SlicePair> pairs; // the tool and the floor beside it, slice by slice
    double floorPaintsPerCycle = 0;
};

struct PlatformFigures {
    std::string platform;
    std::string problem; // why there are no figures, if there are none
    std::vector<DeliveryFigures> rows;
    double peakMb = 0; // VmHWM of the tool's process
};
