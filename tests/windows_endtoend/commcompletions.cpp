// A Qt generic plugin that the Windows end-to-end test loads into the tool under Wine
// (QT_QPA_GENERIC_PLUGINS=kvwinecommcompletions), never shipped with the tool.
//
// QSerialPort on Windows arms WaitCommEvent with an OVERLAPPED whose hEvent is null and learns
// of its completion through the I/O completion port it binds the port's handle to, as Windows
// reports it. Wine 8.0 does neither: with a null hEvent it waits synchronously inside
// WaitCommEvent (the caller blocks until a byte arrives), and when the wait does end it sets
// the event and the OVERLAPPED but never queues a packet to the completion port, so the port
// never hears of an arrival. This plugin rewrites Qt6SerialPort.dll's imports of
// WaitCommEvent and CreateIoCompletionPort so that the wait gets an event of its own and its
// completion is queued to the port the handle is bound to, as on Windows. Likewise a read
// with nothing waiting: QSerialPort sets the timeouts that make Windows return such a read at
// once with no bytes, and issues one from every read of its own buffer, but Wine leaves it
// pending until bytes come, and the next reply then goes to that read instead of raising a
// wait. And a wait pending when the port closes: Windows cancels it with the handle, but
// Wine's thread that serves it outlives CancelIo and CloseHandle, keeps polling the descriptor
// (which the next open of the port reuses), and when it ends it writes into the OVERLAPPED of
// a port that is gone and signals its event. Each wait therefore gets an event of its own, and
// CancelIo ends the pending wait before QSerialPort frees its OVERLAPPED. Reads with bytes
// waiting, writes and everything else still go through Wine untouched.
#include <QGenericPlugin>

#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>

namespace {

using WaitCommEventFn = BOOL(WINAPI*)(HANDLE, LPDWORD, LPOVERLAPPED);
using CreateIoCompletionPortFn = HANDLE(WINAPI*)(HANDLE, HANDLE, ULONG_PTR, DWORD);
using ReadFileFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using CancelIoFn = BOOL(WINAPI*)(HANDLE);

WaitCommEventFn g_waitCommEvent = nullptr;
CreateIoCompletionPortFn g_createIoCompletionPort = nullptr;
ReadFileFn g_readFile = nullptr;
CancelIoFn g_cancelIo = nullptr;

// What Windows would know about a serial handle: the completion port and key it is bound to.
struct Binding {
    HANDLE port = nullptr;
    ULONG_PTR key = 0;
};

// A wait Wine serves, with the event it signals when the wait ends.
struct PendingWait {
    HANDLE file = nullptr;
    Binding binding;
    OVERLAPPED* overlapped = nullptr;
    HANDLE ended = nullptr;
    HANDLE registration = nullptr;
};

std::mutex g_mutex;
std::map<HANDLE, Binding> g_bindings;
std::map<HANDLE, PendingWait*> g_waits; // the one wait each port has pending

constexpr ULONG_PTR kStatusSuccess = 0;
// How long closing the port waits for Wine's wait to end; it polls every 10 ms.
constexpr DWORD kWaitEndMs = 2000;

void CALLBACK WaitEnded(void* context, BOOLEAN /*timedOut*/) {
    auto* pending = static_cast<PendingWait*>(context);
    bool current = false;
    {
        // Also holds this back until the wait is registered.
        std::lock_guard lock(g_mutex);
        const auto found = g_waits.find(pending->file);
        current = found != g_waits.end() && found->second == pending;
        if (current)
            g_waits.erase(found);
    }
    // A wait cancelled by closing the port is not reported (its OVERLAPPED may be gone), nor one
    // that Wine ends without an event (the mask changed): QSerialPort is not waiting for either.
    if (current && pending->overlapped->Internal == kStatusSuccess)
        PostQueuedCompletionStatus(pending->binding.port, sizeof(DWORD), pending->binding.key,
                                   pending->overlapped);
    UnregisterWait(pending->registration);
    CloseHandle(pending->ended);
    delete pending;
}

// The binding of a handle; an empty one (no port) for a handle never bound.
Binding BindingOf(HANDLE file) {
    std::lock_guard lock(g_mutex);
    const auto found = g_bindings.find(file);
    return found != g_bindings.end() ? found->second : Binding{};
}

HANDLE WINAPI BindingCreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD threads) {
    const HANDLE port = g_createIoCompletionPort(file, existing, key, threads);
    if (port != nullptr && file != INVALID_HANDLE_VALUE) {
        std::lock_guard lock(g_mutex);
        Binding& binding = g_bindings[file];
        binding.port = port;
        binding.key = key;
    }
    return port;
}

BOOL WINAPI CompletingWaitCommEvent(HANDLE file, LPDWORD mask, LPOVERLAPPED overlapped) {
    const Binding binding = BindingOf(file);
    if (overlapped == nullptr || overlapped->hEvent != nullptr || binding.port == nullptr)
        return g_waitCommEvent(file, mask, overlapped);

    const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ended == nullptr)
        return g_waitCommEvent(file, mask, overlapped);
    overlapped->hEvent = ended;
    if (g_waitCommEvent(file, mask, overlapped)) {
        // Completed at once: Windows still queues the packet for a bound handle.
        CloseHandle(ended);
        PostQueuedCompletionStatus(binding.port, sizeof(DWORD), binding.key, overlapped);
        return TRUE;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        CloseHandle(ended);
        return FALSE;
    }
    auto* pending = new PendingWait{file, binding, overlapped, ended, nullptr};
    std::lock_guard lock(g_mutex);
    if (RegisterWaitForSingleObject(&pending->registration, ended, WaitEnded, pending, INFINITE,
                                    WT_EXECUTEONLYONCE)) {
        g_waits[file] = pending;
    } else {
        CloseHandle(ended);
        delete pending;
    }
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

// QSerialPort cancels its I/O when it closes the port and frees the OVERLAPPED soon after.
// Clearing the event mask makes Wine's wait end on its next poll, as Windows would cancel it.
BOOL WINAPI CancellingCancelIo(HANDLE file) {
    HANDLE ended = nullptr;
    {
        std::lock_guard lock(g_mutex);
        const auto found = g_waits.find(file);
        if (found != g_waits.end()) {
            DuplicateHandle(GetCurrentProcess(), found->second->ended, GetCurrentProcess(), &ended,
                            SYNCHRONIZE, FALSE, 0);
            g_waits.erase(found);
        }
    }
    if (ended != nullptr) {
        SetCommMask(file, 0);
        WaitForSingleObject(ended, kWaitEndMs);
        CloseHandle(ended);
    }
    return g_cancelIo(file);
}

BOOL WINAPI ImmediateReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    const Binding binding = BindingOf(file);
    COMSTAT status{};
    DWORD errors = 0;
    if (overlapped == nullptr || binding.port == nullptr || !ClearCommError(file, &errors, &status) ||
        status.cbInQue > 0)
        return g_readFile(file, buffer, size, read, overlapped);
    overlapped->Internal = kStatusSuccess;
    overlapped->InternalHigh = 0;
    if (read != nullptr)
        *read = 0;
    PostQueuedCompletionStatus(binding.port, 0, binding.key, overlapped);
    return TRUE;
}

// Points a loaded module's KERNEL32 import of name at replacement and keeps the original;
// false when the module does not import it.
template <typename Fn>
bool RedirectImport(HMODULE module, const char* name, Fn replacement, Fn* original) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
    for (; descriptor->Name != 0; ++descriptor) {
        if (_stricmp(reinterpret_cast<const char*>(base + descriptor->Name), "KERNEL32.dll") != 0)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0)
                continue;
            DWORD oldProtection = 0;
            VirtualProtect(&addresses->u1.Function, sizeof(addresses->u1.Function), PAGE_READWRITE, &oldProtection);
            *original = reinterpret_cast<Fn>(addresses->u1.Function);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&addresses->u1.Function, sizeof(addresses->u1.Function), oldProtection, &oldProtection);
            return true;
        }
    }
    return false;
}

} // namespace

class CommCompletionsPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "commcompletions.json")

public:
    QObject* create(const QString&, const QString&) override {
        const HMODULE serialPort = GetModuleHandleW(L"Qt6SerialPort.dll");
        if (serialPort == nullptr) {
            qWarning("kvwinecommcompletions: Qt6SerialPort.dll is not loaded");
            return nullptr;
        }
        if (g_waitCommEvent == nullptr) {
            const bool bound = RedirectImport(serialPort, "CreateIoCompletionPort",
                                              &BindingCreateIoCompletionPort, &g_createIoCompletionPort);
            const bool waits = RedirectImport(serialPort, "WaitCommEvent", &CompletingWaitCommEvent,
                                              &g_waitCommEvent);
            const bool reads = RedirectImport(serialPort, "ReadFile", &ImmediateReadFile, &g_readFile);
            const bool cancels =
                RedirectImport(serialPort, "CancelIo", &CancellingCancelIo, &g_cancelIo);
            if (!bound || !waits || !reads || !cancels) {
                qWarning("kvwinecommcompletions: Qt6SerialPort.dll imports no WaitCommEvent, CreateIoCompletionPort, ReadFile or CancelIo");
                return nullptr;
            }
        }
        return new QObject(this);
    }
};

#include "commcompletions.moc"
