#pragma once

#include "bench/benchoptions.h"
#include "bench/sidebysidetable.h"
#include "bench/widgetfloor.h"

#include <string>
#include <vector>

// Cyclic polling at 50 ms, at 9600 and 19200 baud, over each way a line delivers a reply
// (byte by byte, a UART FIFO, a USB adapter's 1 ms and 16 ms latency timer), on one Qt
// platform per child process of the bench: the offscreen platform, and xcb on a real X server.
// Each child also measures the bare-window floor on its platform.

inline const std::vector<std::string> kDeliveries{"byte", "fifo", "usb1", "usb16"};
inline constexpr int kMatrixBauds[] = {9600, 19200};

struct DeliveryFigures {
    int baud = 0;
    std::string delivery;
    double polls = 0;
    double repliesSent = 0;
    double decoded = 0;
    double ratePercent = 0; // of the set rate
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
};

struct PlatformFigures {
    std::string platform;
    std::string problem; // why there are no figures, if there are none
    std::vector<DeliveryFigures> rows;
    FloorFigures floor;        // its widgets as they stood
    FloorFigures floorLikeNow; // its widgets built as the window builds them now
    double peakMb = 0;         // VmHWM of the tool's process
};

// The child's side: every row on the platform this process runs on, printed as key=value lines.
int RunPollingRows(const Options& o, const std::string& scratch);

// The bench's side: starts this program again as a child on the given Qt platform, waits for
// its rows and reads them.
PlatformFigures MeasurePlatform(const Options& o, const std::string& scratch,
                                const std::string& platform);

// The side-by-side sections of one platform, each figure against its target. mbpollMsPerPoll
// is the reference master's CPU per poll (0 when it did not run).
void AddPlatformSections(SideBySideTable& table, const PlatformFigures& figures,
                         double mbpollMsPerPoll);
