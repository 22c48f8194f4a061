#pragma once

#include "bench/figures.h"
#include "bench/replyaccount.h"
#include "bench/toolbench.h"

#include <cstdint>
#include <vector>

constexpr int kIntervalMs = 50;

struct PollFigures {
    ToolBench::PollRun run;
    std::size_t pollsSent = 0;
    std::size_t decoded = 0;
    double rate = 0;
    Spread tickToWrite;
    Spread tickToOutput;
    Spread replyToRows;
    Spread replyToRead; // the line and the kernel: reply's last byte -> the tool's read has it
    Spread readToRows;  // the tool: that read -> rows updated
    Spread writeToRows;
    Spread writeToReply; // the simulator's side: request written -> reply's last byte
    std::size_t unpairedReplies = 0;
    std::size_t repliesSent = 0;
    ReplyAccount replies; // lost by the tool, or late from the line
};

// The figures of one polling run, its replies found among the sensor's reply times.
PollFigures Summarise(ToolBench::PollRun run, const std::vector<std::int64_t>& replyTimes);
