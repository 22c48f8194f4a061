#include "assistant/parentconsole.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cstdio>

namespace {

// Whether the stream already goes somewhere of its own: a file or a pipe that the caller
// set up (find > ports.txt, log --out - | more). Those stay as they are.
bool Redirected(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

} // namespace

void UseParentConsole() {
    const bool outRedirected = Redirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = Redirected(STD_ERROR_HANDLE);
    if (outRedirected && errRedirected)
        return;
    // Started from Explorer or the Start menu there is no parent console: nothing to print to.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    FILE* reopened = nullptr;
    if (!outRedirected)
        freopen_s(&reopened, "CONOUT$", "w", stdout);
    if (!errRedirected)
        freopen_s(&reopened, "CONOUT$", "w", stderr);
}

#else

void UseParentConsole() {}

#endif
