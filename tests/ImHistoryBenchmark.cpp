// The time an IM window takes for each line it shows, with a short history and with a full one. Disabled in the
// suite: tests/benchmarks/im-history.sh runs it and prints its figures.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <string>

#include "ImFixture.h"
#include "im/Im.h"

using namespace ims;

namespace {

const char PLAYER[] = "Some|Player";
const int TIMED_LINES = 40;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

class ImHistoryBenchmark : public ImTest {
protected:
    // Milliseconds per received line of ordinary length, messages handled after each as the host's loop would.
    double TimeLines(HWND window)
    {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (int i = 0; i < TIMED_LINES; ++i) {
            Received(PLAYER, "line " + std::to_string(i) + ": are you coming to the match tonight? we need one more");
            host.PumpMessages();
        }
        QueryPerformanceCounter(&end);
        EXPECT_NE(HistoryOf(window).find("line " + std::to_string(TIMED_LINES - 1) + ":"), std::string::npos);
        return Milliseconds(start, end) / TIMED_LINES;
    }
};

} // namespace

TEST_F(ImHistoryBenchmark, DISABLED_TimePerLine)
{
    Start();
    HWND shortWindow = OpenIm(PLAYER, "Some Player - Me Too");
    ASSERT_NE(shortWindow, nullptr);
    double empty = TimeLines(shortWindow);
    SendMessageA(shortWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    host.PumpMessages();

    HWND fullWindow = OpenIm(PLAYER, "Some Player - Me Too");
    ASSERT_NE(fullWindow, nullptr);
    // Long lines fill the history in a few steps; from then on every line drops the oldest ones.
    while (HistoryOf(fullWindow).size() < HISTORY_SIZE - 2100)
        Received(PLAYER, std::string(2000, 'x'));
    double full = TimeLines(fullWindow);
    EXPECT_GT(HistoryOf(fullWindow).size(), HISTORY_SIZE - 2100);

    // The baseline: the same box given its whole full text again and scrolled to the end, once per line.
    HWND box = ControlsOf(fullWindow).History;
    std::string text = HistoryOf(fullWindow);
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < TIMED_LINES; ++i) {
        SetWindowTextA(box, text.c_str());
        SendMessageA(box, EM_LINESCROLL, 0, SendMessageA(box, EM_GETLINECOUNT, 0, 0));
        host.PumpMessages();
    }
    QueryPerformanceCounter(&end);
    double wholeText = Milliseconds(start, end) / TIMED_LINES;

    printf("IM history, ms per line: empty %.2f, full %.2f (%zu bytes), full/empty %.1fx\n", empty, full,
           text.size(), full / empty);
    printf("Baseline, the whole full text set again: %.2f ms per line, before the rest of the line's work\n",
           wholeText);
    fflush(stdout);
}
