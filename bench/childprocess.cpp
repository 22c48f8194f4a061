/*
 * Starts programs with fork and exec, waits for them up to a deadline, and keeps their pids in one
 * process-wide table, so that a signal handler can end them without reaching any ChildProcess
 * object. start enters a pid in the table and in m_pid; waitExit reaps the child and clears both,
 * so stop and finish go through it. The slots are atomics because the handler may interrupt
 * remember or forget.
 */
#include "bench/childprocess.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Pids of running children, for the signal handler; 0 marks a free slot.
std::array<std::atomic<pid_t>, 16> g_children{};

void remember(pid_t pid) {
    for (auto& slot : g_children) {
        pid_t expected = 0;
        if (slot.compare_exchange_strong(expected, pid))
            return;
    }
}

// A pid that is not in the table changes nothing.
void forget(pid_t pid) {
    for (auto& slot : g_children) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

// 128 plus the signal number is the shell's convention for a death by signal: SIGINT (2) gives
// 130. _exit skips atexit handlers and stdio flushing, which must not run inside a signal handler.
extern "C" void onStopSignal(int signal) {
    ChildProcess::killAllFromSignal();
    ::_exit(128 + signal);
}

} // namespace

void ChildProcess::killAllFromSignal() {
    for (auto& slot : g_children) {
        const pid_t pid = slot.load();
        // kill with pid 0 would signal the bench's whole process group, so free slots must be
        // skipped.
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
}

void ChildProcess::installStopHandler() {
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);
}

ChildProcess::~ChildProcess() {
    // A child that ignores SIGTERM is killed after 2 s, so destruction can block that long.
    if (running())
        stop(SIGTERM, 2000);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const Redirects& redirects,
                         const std::vector<std::string>& environment) {
    // execv needs a null-terminated array of char pointers. They borrow argv's strings and are
    // gathered before the fork, so the child need not allocate for them.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Dies with the bench, even when the bench is killed outright.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the bench died between fork and prctl, the death signal would never come; a changed
        // parent id shows that case.
        if (::getppid() != parent)
            ::_exit(127);
        // Until the exec, the child would still run the bench's handler, which signals every pid
        // in its copy of the table, its siblings included.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(redirects.in >= 0 ? redirects.in : devNull, STDIN_FILENO);
        // dup2 clears close-on-exec on the copy, so a descriptor from CreateForWriting reaches the
        // program only as a standard stream.
        if (redirects.out >= 0)
            ::dup2(redirects.out, STDOUT_FILENO);
        if (redirects.err >= 0)
            ::dup2(redirects.err, STDERR_FILENO);
        // putenv keeps the pointer itself; the strings stay alive until the exec replaces the
        // process.
        for (const std::string& e : environment)
            ::putenv(const_cast<char*>(e.c_str()));
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    m_pid = pid;
    remember(pid);
    return true;
}

bool ChildProcess::startToFiles(const std::vector<std::string>& argv, const std::string& outPath,
                                const std::string& errPath,
                                const std::vector<std::string>& environment) {
    const int out = CreateForWriting(outPath);
    // One path shares one descriptor: opened twice, it would have two file offsets and the streams
    // would overwrite each other.
    const int err = errPath.empty() ? -1 : errPath == outPath ? out : CreateForWriting(errPath);
    const bool started = start(argv, {-1, out, err}, environment);
    // The child holds its own copies, so these are closed whether or not it started, a shared one
    // only once.
    if (out >= 0)
        ::close(out);
    if (err >= 0 && err != out)
        ::close(err);
    return started;
}

// Checks about every 2 ms, and at least once even with a timeout of 0. With no child running it
// returns true and leaves status and usage untouched.
bool ChildProcess::waitExit(int timeoutMs, int* status, rusage* usage) {
    if (!running())
        return true;
    const std::int64_t until = MonotonicNs() + std::int64_t{timeoutMs} * 1'000'000;
    for (;;) {
        int st = 0;
        rusage ru{};
        const pid_t done = ::wait4(m_pid, &st, WNOHANG, &ru);
        // ECHILD means there is nothing left to wait for, so retrying is pointless; the status and
        // usage then stay zero.
        if (done == m_pid || (done < 0 && errno == ECHILD)) {
            forget(m_pid);
            m_pid = -1;
            if (status)
                *status = st;
            if (usage)
                *usage = ru;
            return true;
        }
        if (MonotonicNs() >= until)
            return false;
        ::usleep(2000);
    }
}

int ChildProcess::stop(int signal, int timeoutMs, rusage* usage) {
    if (!running())
        return 0;
    ::kill(m_pid, signal);
    int status = 0;
    if (!waitExit(timeoutMs, &status, usage)) {
        ::kill(m_pid, SIGKILL);
        // SIGKILL cannot be caught; this second wait reaps the child.
        waitExit(5000, &status, usage);
    }
    return status;
}

ChildProcess::End ChildProcess::finish(int timeoutMs) {
    int status = 0;
    if (!waitExit(timeoutMs, &status)) {
        stop(SIGTERM, 3000);
        return End::TimedOut;
    }
    // A child ended by a signal counts as Failed, since WIFEXITED is false for it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? End::Succeeded : End::Failed;
}

int CreateForWriting(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Reads a byte at a time so that whatever follows the newline stays in fd for the next read. The
// deadline covers the whole line, and a part of a line is dropped on timeout or end of file.
std::string ReadLineWithin(int fd, int timeoutMs) {
    std::string line;
    const std::int64_t until = MonotonicNs() + std::int64_t{timeoutMs} * 1'000'000;
    for (;;) {
        const std::int64_t left = (until - MonotonicNs()) / 1'000'000;
        if (left <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
}
