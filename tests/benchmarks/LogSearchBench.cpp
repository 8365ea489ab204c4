// Search History over many large whisper logs: the time to the first match listed and to the end of the search,
// and the longest wait of a 10 ms timer of the host's thread meanwhile; beside them a bare loop that only reads
// the same files, and the module's scanner alone in a loop over them. A program of its own, run by
// tests/benchmarks/log-search.sh, which makes the logs and names their folder in LOG_SEARCH_FOLDER.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "benchmarks/Stopwatch.h"
#include "harness/Harness.h"
#include "harness/ImportPatch.h"
#include "im/LogSearch.h"
#include "res/resource.h"

using namespace buddies;

namespace {

const char SEARCHED[] = "Harbour";
const DWORD READ_SIZE = 1024 * 1024;

std::string Folder()
{
    const char *folder = getenv("LOG_SEARCH_FOLDER");
    return folder ? folder : "";
}

std::vector<std::string> LogPaths(const std::string &folder)
{
    std::vector<std::string> paths;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*_log.txt").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return paths;
    do
        paths.push_back(folder + "\\" + found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    return paths;
}

struct Figures {
    double FirstMs = -1;
    double EndMs = 0;
    uint64_t Bytes = 0;
    size_t Matches = 0;
};

// Reads every log to its end in 1 MB pieces; with a scanner, searches them as the module does.
Figures ReadAll(const std::vector<std::string> &paths, bool search)
{
    FoldTable fold;
    AsciiFold(fold);
    LogScanner scanner(SEARCHED, fold);
    std::vector<char> bare(READ_SIZE);
    std::vector<LogMatch> found;
    Figures figures;
    const double start = MillisecondsNow();
    for (const std::string &path : paths) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        for (;;) {
            char *space = search ? scanner.Space(READ_SIZE) : bare.data();
            DWORD got = 0;
            if (!ReadFile(file, space, READ_SIZE, &got, nullptr) || got == 0)
                break;
            figures.Bytes += got;
            if (search)
                scanner.Commit(got, found);
            if (figures.FirstMs < 0 && !found.empty())
                figures.FirstMs = MillisecondsNow() - start;
        }
        if (search)
            scanner.Finish(found);
        CloseHandle(file);
    }
    figures.EndMs = MillisecondsNow() - start;
    figures.Matches = found.size();
    return figures;
}

// The host's own 10 ms timer: the longest it waited for its turn while the search ran.
double LastTick;
double LongestWait;
int Ticks;

void CALLBACK HostTick(HWND, UINT, UINT_PTR, DWORD)
{
    double now = MillisecondsNow();
    ++Ticks;
    if (LastTick > 0 && now - LastTick > LongestWait)
        LongestWait = now - LastTick;
    LastTick = now;
}

std::string StatusOf(HWND dialog)
{
    char text[256] = {};
    GetDlgItemTextA(dialog, IDC_SEARCH_STATUS, text, sizeof text);
    return text;
}

class LogSearchBench : public harness::ModuleTest {};

TEST_F(LogSearchBench, ManyLargeLogs)
{
    const std::string folder = Folder();
    ASSERT_FALSE(folder.empty()) << "LOG_SEARCH_FOLDER names no folder";
    const std::vector<std::string> paths = LogPaths(folder);
    ASSERT_FALSE(paths.empty()) << "no logs in " << folder;

    // The module's timers, clock and queue status are the real ones here: slices yield to the host's messages
    // and wait on real timers, as in a host.
    host.BeforeOnLoad = [](HMODULE module) {
        static const char *const real[][2] = {{"user32.dll", "SetTimer"},
                                              {"user32.dll", "KillTimer"},
                                              {"user32.dll", "GetQueueStatus"},
                                              {"kernel32.dll", "GetTickCount"}};
        for (const auto &import : real)
            harness::PatchImport(module, import[0], import[1],
                                 reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(import[0]), import[1])));
    };
    DataFixture fixture;
    fixture.Groups = {{"Friends", {{"Marrowen"}}}};
    fixture.LogDirectory = folder.c_str();
    PutDataFile(host, fixture);
    ASSERT_TRUE(host.Load());
    host.Beckon();
    ASSERT_NE(ListWindow(), nullptr);

    // The bare loop first: it also brings the files into the page cache for every run after it.
    ReadAll(paths, false);
    const Figures bare = ReadAll(paths, false);
    const Figures scanner = ReadAll(paths, true);

    SendMessageA(ListWindow(), WM_COMMAND, IDM_SEARCH_HISTORY, 0);
    HWND dialog = VisibleDialog("Search History");
    ASSERT_NE(dialog, nullptr);
    HWND box = GetDlgItem(dialog, IDC_SEARCH_TEXT), list = GetDlgItem(dialog, IDC_SEARCH_RESULTS);
    SetWindowTextA(box, SEARCHED);
    host.PumpMessages();

    UINT_PTR tick = SetTimer(nullptr, 0, 10, HostTick);

    LastTick = LongestWait = 0;
    Ticks = 0;
    Figures window;
    const double start = MillisecondsNow();
    SendMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
    MSG message;
    for (;;) {
        if (window.FirstMs < 0 && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0)
            window.FirstMs = MillisecondsNow() - start;
        if (StatusOf(dialog).compare(0, 10, "Searching:") != 0)
            break;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }
    window.EndMs = MillisecondsNow() - start;
    KillTimer(nullptr, tick);
    window.Matches = static_cast<size_t>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    const std::string status = StatusOf(dialog);

    const double gigabytes = static_cast<double>(bare.Bytes) / (1024.0 * 1024 * 1024);
    printf("Log search: %zu logs, %.2f GB in all, looking for \"%s\"\n", paths.size(), gigabytes, SEARCHED);
    printf("  Search History window: first match listed %.1f ms, end %.0f ms (%.2f GB/s), %zu matches (\"%s\")\n",
           window.FirstMs, window.EndMs, gigabytes / (window.EndMs / 1000), window.Matches, status.c_str());
    printf("  the host thread's 10 ms timer during the search: %d ticks, the longest wait %.1f ms\n", Ticks,
           LongestWait);
    printf("  the scanner alone in a loop: first match %.1f ms, end %.0f ms (%.2f GB/s), %zu matches\n",
           scanner.FirstMs, scanner.EndMs, gigabytes / (scanner.EndMs / 1000), scanner.Matches);
    printf("Baseline: bare loop reading the same files in 1 MB pieces: end %.0f ms (%.2f GB/s)\n", bare.EndMs,
           gigabytes / (bare.EndMs / 1000));
    printf("  window over bare loop: %.2f; scanner over bare loop: %.2f\n", window.EndMs / bare.EndMs,
           scanner.EndMs / bare.EndMs);
    EXPECT_EQ(window.Matches, scanner.Matches);
}

} // namespace
