#pragma once

#include "bench/processclock.h"

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

// A program the bench starts and must end by its process id, whatever happens: it is
// killed by the kernel if the bench dies (parent-death signal), by the bench's own SIGINT
// and SIGTERM handler, and by the destructor otherwise.
class ChildProcess {
public:
    struct Redirects {
        int in = -1;  // -1: /dev/null
        int out = -1; // -1: inherit
        int err = -1; // -1: inherit
    };

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts argv[0] (a path) with extra environment entries "NAME=value". False when the
    // fork failed; an exec failure shows as exit status 127.
    bool start(const std::vector<std::string>& argv, const Redirects& redirects,
               const std::vector<std::string>& environment = {});
    // The same with standard output, and standard error unless errPath is empty, going to
    // files created or emptied here; errPath may name the same file as outPath.
    bool startToFiles(const std::vector<std::string>& argv, const std::string& outPath,
                      const std::string& errPath = {},
                      const std::vector<std::string>& environment = {});
    pid_t pid() const { return m_pid; }
    bool running() const { return m_pid > 0; }

    // Sends the signal, waits up to timeoutMs for the exit, then kills. Returns the wait
    // status; usage (if given) receives the child's resource usage.
    int stop(int signal, int timeoutMs, rusage* usage = nullptr);
    // Waits for the exit on its own, up to timeoutMs; false when it is still running.
    bool waitExit(int timeoutMs, int* status = nullptr, rusage* usage = nullptr);
    enum class End { Succeeded, Failed, TimedOut };
    // Waits up to timeoutMs for the exit, and ends the child if it has not exited by then;
    // Succeeded when it exited with status 0.
    End finish(int timeoutMs);

    // Ends every running child; safe in a signal handler.
    static void killAllFromSignal();
    // Installs the SIGINT/SIGTERM handler that ends the children and then the bench.
    static void installStopHandler();

private:
    pid_t m_pid = -1;
};

// Opens path for a child to write to, created or emptied; -1 when it cannot.
int CreateForWriting(const std::string& path);

// Reads one line from fd, waiting at most timeoutMs in all. Empty on timeout or EOF.
std::string ReadLineWithin(int fd, int timeoutMs);
