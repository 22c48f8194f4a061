// kv4627s-sim: a simulated KV4627S temperature/humidity sensor on a pseudo-terminal, for
// technicians without hardware and for the tool's tests.
//
// Where things are: options.cpp (the command line) and helptext.cpp (--help), commands.cpp
// (the commands on stdin), fault.cpp (the faults, parsed and applied), sensor.cpp (registers
// and answers), quantity.cpp (settling and noise of a reading), bus.cpp (several sensors on one
// line, and their collisions), rtu.cpp (CRC and framing), line.cpp (the pty or device and its
// link), wrongrate.cpp (what a port at another rate makes of a reply), transmitter.cpp (replies
// paced on the line), delivery.cpp with bytedelivery.cpp, fifodelivery.cpp and usbdelivery.cpp
// (when the reader gets the bytes), simulator.cpp (the main loop).

#ifndef __linux__
#error "kv4627s-sim needs Linux: it serves the sensor on a pseudo-terminal made with openpty()"
#endif

#include "sim/options.h"
#include "sim/simulator.h"

#include <csignal>

namespace {

extern "C" void onStopSignal(int) {
    sim::g_stop = 1;
}

} // namespace

int main(int argc, char** argv) {
    sim::Options options;
    if (const std::optional<int> exitStatus = sim::parseOptions(argc, argv, options))
        return *exitStatus;

    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);

    sim::Simulator simulator(options);
    return simulator.run();
}
