/*
 * Runs a program with its standard output on a pipe and notes when each line and the exit came,
 * counted from one clock reading taken before the start. A single poll loop serves the pipe and
 * the optional drainFd until the pipe ends or the deadline passes. What is left of the same time
 * limit then goes to waiting for the exit.
 */
#include "bench/timedcommand.h"

#include "bench/childprocess.h"
#include "bench/processclock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double MsSince(std::int64_t startNs) {
    return static_cast<double>(MonotonicNs() - startNs) / 1e6;
}

} // namespace

TimedRun RunTimed(const std::vector<std::string>& argv, const std::string& errPath, int timeoutMs,
                  int drainFd) {
    TimedRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return run;
    const int err = CreateForWriting(errPath);
    ChildProcess child;
    const std::int64_t started = MonotonicNs();
    // The parent's copy of the write end has to be closed after this, or the pipe would never
    // report its end.
    const bool ok = child.start(argv, {-1, out[1], err});
    ::close(out[1]);
    if (err >= 0)
        ::close(err);
    if (!ok) {
        ::close(out[0]);
        return run;
    }
    std::string partial;
    bool outOpen = true;
    const std::int64_t until = started + std::int64_t{timeoutMs} * 1'000'000;
    while (outOpen && MonotonicNs() < until) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {drainFd, POLLIN, 0}};
        if (::poll(fds, drainFd >= 0 ? 2 : 1, 50) <= 0)
            continue;
        char buffer[4096];
        // Read ahead of the output, so that bytes waiting when the output ends are still counted,
        // up to one buffer.
        if (drainFd >= 0 && (fds[1].revents & POLLIN)) {
            const ssize_t n = ::read(drainFd, buffer, sizeof buffer);
            if (n > 0)
                run.drained += n;
        }
        // A hangup can come without POLLIN; the read then returns 0, which ends the loop.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                outOpen = false;
                continue;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    partial += buffer[i];
                    continue;
                }
                run.lines.push_back(partial);
                run.lineMs.push_back(MsSince(started));
                partial.clear();
            }
        }
    }
    ::close(out[0]);
    const int leftMs =
        static_cast<int>(std::max<std::int64_t>(0, until - MonotonicNs()) / 1'000'000);
    int status = 0;
    if (child.waitExit(leftMs, &status)) {
        run.exitMs = MsSince(started);
        // A program ended by a signal gets -1 here but keeps its exitMs.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        child.stop(SIGTERM, 3000);
    }
    return run;
}
