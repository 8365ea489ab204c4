// The test program's entry: the common controls and OLE for the shell, a crash report instead of a hang, gtest.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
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

int main(int argc, char **argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(ReportCrash);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The folder browser's item lists and the shell's allocator want OLE on this thread.
    OleInitialize(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    OleUninitialize();
    return result;
}
