// Preloaded into Wine for the Windows end-to-end test: a pseudo-terminal has no modem lines,
// and Wine's wait for serial events gives up as soon as TIOCMGET fails. This answers TIOCMGET
// on a pseudo-terminal as a cable with DSR, CTS and CD up would; every other call is passed
// through untouched. Never part of the tool.
#include <dlfcn.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdarg>

extern "C" int ioctl(int fd, unsigned long request, ...) {
    using Ioctl = int (*)(int, unsigned long, ...);
    static const auto real = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);

    const int result = real(fd, request, argument);
    if (result == -1 && errno == ENOTTY && request == TIOCMGET && argument != nullptr) {
        *static_cast<int*>(argument) = TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
        return 0;
    }
    return result;
}
