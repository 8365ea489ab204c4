// The test program's entry: the common controls, a crash report instead of a hang, gtest.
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
    return RUN_ALL_TESTS();
}
