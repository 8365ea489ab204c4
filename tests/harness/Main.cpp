// The test program's entry: the common controls, a crash report instead of a hang, gtest and its trace watcher.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#include <gtest/gtest.h>

// A fault in the module would otherwise end the process without a word (or wait on a debugger dialog).
static LONG WINAPI ReportCrash(EXCEPTION_POINTERS *exception)
{
    void *address = exception->ExceptionRecord->ExceptionAddress;
    char moduleName[MAX_PATH] = "?";
    HMODULE module = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module))
        GetModuleFileNameA(module, moduleName, sizeof moduleName);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    fprintf(stderr, "\nCRASH: exception 0x%08lX at %p (%s + 0x%lX) in %s.%s\n",
            exception->ExceptionRecord->ExceptionCode, address, moduleName,
            static_cast<unsigned long>(reinterpret_cast<char *>(address) - reinterpret_cast<char *>(module)),
            test ? test->test_suite_name() : "?", test ? test->name() : "?");
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

static bool UnderWine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Under Wine, a window that a window manager could manage is waited on for up to two seconds when it is hidden
// or destroyed; with no window manager on the virtual display that is pure delay. Unmanaged windows close at
// once. The X11 driver reads the setting when the process starts, so this takes effect from the next test
// process in the prefix on; a script that prepares a prefix can set it beforehand with
// `wine reg add "HKCU\Software\Wine\X11 Driver" /v Managed /d N /f`.
static void UnmanagedWineWindows()
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE *>("N"), 2);
        RegCloseKey(key);
    }
}

// GoogleTest keeps each thread's SCOPED_TRACE stack in a thread-local value, and on Windows the first one on a
// thread starts a watcher thread that waits for that thread's end. A Wine process that ends while a thread of it is
// still starting up can die of a segmentation fault inside Wine after its last test has passed: a short test whose
// first trace came just before the end did so about once in 600 runs on a busy machine. The main thread's watcher
// is started here instead, and the tests begin once it runs: a new thread is handed to the program's TLS callbacks
// only when its start-up is done.
static HANDLE ThreadAttached = CreateEventA(nullptr, TRUE, FALSE, nullptr);

static void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH && ThreadAttached)
        SetEvent(ThreadAttached);
}

extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK HarnessThreadCallback = OnThreadEvent;

static void StartTraceWatcher()
{
    { ::testing::ScopedTrace start(__FILE__, __LINE__, "start"); }
    if (WaitForSingleObject(ThreadAttached, 10000) != WAIT_OBJECT_0)
        fprintf(stderr, "GoogleTest's watcher thread did not start within 10 s\n");
}

int main(int argc, char **argv)
{
    if (UnderWine())
        UnmanagedWineWindows();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(ReportCrash);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // No OLE here: under Wine, OleUninitialize waits for the RPC service, which many test processes starting at
    // once keep busy for tens of seconds. A test that needs OLE initialises it itself.
    ::testing::InitGoogleTest(&argc, argv);
    StartTraceWatcher();
    return RUN_ALL_TESTS();
}
