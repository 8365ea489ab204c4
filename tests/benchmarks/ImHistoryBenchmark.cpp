// The time an IM window takes for each line it shows and for each whisper it receives, with a short history and
// with a full one: lines of 2,000 characters and ordinary chat lines of 40 to 80, put in by the module's own
// AppendReceived; whole received whispers raised through MessagePump as the host raises them (routing, history,
// label, log and flash). Beside them the cost of setting the whole full text again for each line, and what a bare
// edit box of the history's styles takes for a line added at its end. And the time a window takes to open for a
// player without a log, with a small one and with a 100 MB one. A program of its own, run by
// tests/benchmarks/im-history.sh.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "benchmarks/Stopwatch.h"
#include "ImFixture.h"
#include "im/Im.h"

using namespace ims;

namespace {

const char PLAYER[] = "Some|Player";
const char TITLE[] = "Some Player - Me Too";
const char LOG_FILE[] = "Some Player_log.txt";
const int SHORT_LINES = 40;
// Enough ordinary lines to overflow the history twice over; the timed ones after them cover several rounds of
// dropping old lines.
const int FILL_LINES = 800;
const int FULL_LINES = 400;

// Line i of an ordinary conversation: 40 to 80 characters of words.
std::string ChatLine(int i)
{
    static const char *const words[] = {"are", "you", "coming", "to", "the", "match", "tonight?", "we", "need",
                                        "one", "more", "for", "the", "east", "gate,", "bring", "potions"};
    size_t length = 40 + static_cast<size_t>(i * 37) % 41;
    std::string line = "line " + std::to_string(i) + ":";
    for (int w = i; line.size() < length; ++w)
        line += std::string(" ") + words[w % (sizeof words / sizeof words[0])];
    return line.substr(0, length);
}

struct Timing {
    double Mean = 0, Median = 0, Max = 0;
};

Timing Summarise(std::vector<double> values)
{
    Timing timing;
    for (double value : values)
        timing.Mean += value;
    timing.Mean /= static_cast<double>(values.size());
    std::sort(values.begin(), values.end());
    timing.Median = values[values.size() / 2];
    timing.Max = values.back();
    return timing;
}

LRESULT CALLBACK BareWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// The floor under every line: an edit box of the history's styles, size and font in a window of an IM window's
// size, without the module, that gains each line at its end, messages handled after each; milliseconds per line.
double BareEditPerLine(HFONT font, int lines)
{
    WNDCLASSA type = {};
    type.lpfnWndProc = BareWindowProc;
    type.hInstance = GetModuleHandleA(nullptr);
    type.lpszClassName = "ImBenchBare";
    RegisterClassA(&type);
    HWND window = CreateWindowExA(0, "ImBenchBare", "bare", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 300, 184,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    RECT client;
    GetClientRect(window, &client);
    HWND box = CreateWindowExA(0, "EDIT", "",
                               WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                   ES_READONLY,
                               5, 39, client.right - 10, client.bottom - 84, window, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    double total = 0;
    for (int i = 0; i < lines; ++i) {
        std::string text = (i ? "\r\r\nSome Player:  " : "Some Player:  ") + ChatLine(i);
        double start = MillisecondsNow();
        int length = GetWindowTextLengthA(box);
        SendMessageA(box, EM_SETSEL, length, length);
        SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        total += MillisecondsNow() - start;
    }
    DestroyWindow(window);
    return total / lines;
}

class ImHistoryBenchmark : public ImTest {
protected:
    // The module's own AppendReceived for the session of PLAYER, messages handled after it as the host's loop
    // would; milliseconds.
    double AppendLine(const std::string &text)
    {
        if (!appendReceived) {
            appendReceived = reinterpret_cast<void (*)(uint32_t, const char *)>(
                buddies::ModuleFunction(host.Module(), "__Z14AppendReceivedjPKc"));
            EXPECT_NE(appendReceived, nullptr) << "AppendReceived is not in the module's symbol table";
        }
        uint32_t id = SessionId(PLAYER);
        double start = MillisecondsNow();
        appendReceived(id, text.c_str());
        host.PumpMessages();
        return MillisecondsNow() - start;
    }
    // A whisper as the host reports it, through MessagePump, messages handled after it; milliseconds.
    double Whisper(const std::string &text)
    {
        double start = MillisecondsNow();
        Received(PLAYER, text);
        host.PumpMessages();
        return MillisecondsNow() - start;
    }
    HWND FreshWindow()
    {
        for (HWND window : ImWindows()) {
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            host.PumpMessages();
        }
        HWND window = OpenIm(PLAYER, TITLE);
        EXPECT_NE(window, nullptr);
        return window;
    }

    void (*appendReceived)(uint32_t, const char *) = nullptr;
};

} // namespace

TEST_F(ImHistoryBenchmark, TimePerLineAndPerWhisper)
{
    Start();
    const std::string longLine(2000, 'x');

    // Long lines: a short history, then one filled by a few of them, from which every line drops old ones.
    FreshWindow();
    std::vector<double> longShort, longFull;
    for (int i = 0; i < SHORT_LINES; ++i)
        longShort.push_back(AppendLine("line " + std::to_string(i) + ": are you coming to the match tonight?"));
    HWND window = FreshWindow();
    ASSERT_NE(window, nullptr);
    while (HistoryOf(window).size() < HISTORY_SIZE - 2100)
        AppendLine(longLine);
    for (int i = 0; i < SHORT_LINES; ++i)
        longFull.push_back(AppendLine("line " + std::to_string(i) + ": are you coming to the match tonight?"));
    size_t longFullSize = HistoryOf(window).size();

    // The baseline: the same box given its whole full text again and scrolled to the end, once per line.
    HWND box = ControlsOf(window).History;
    std::string text = HistoryOf(window);
    double start = MillisecondsNow();
    for (int i = 0; i < SHORT_LINES; ++i) {
        SetWindowTextA(box, text.c_str());
        SendMessageA(box, EM_LINESCROLL, 0, SendMessageA(box, EM_GETLINECOUNT, 0, 0));
        host.PumpMessages();
    }
    double wholeText = (MillisecondsNow() - start) / SHORT_LINES;

    double bareEdit = BareEditPerLine(reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0)), SHORT_LINES);

    // Ordinary lines, and whole whispers of them.
    std::vector<double> chatShort, chatFull, whisperShort, whisperFull;
    FreshWindow();
    for (int i = 0; i < SHORT_LINES; ++i)
        chatShort.push_back(AppendLine(ChatLine(i)));
    window = FreshWindow();
    for (int i = 0; i < FILL_LINES; ++i)
        AppendLine(ChatLine(i));
    for (int i = 0; i < FULL_LINES; ++i)
        chatFull.push_back(AppendLine(ChatLine(FILL_LINES + i)));
    size_t chatFullSize = HistoryOf(window).size();
    LRESULT chatFullDisplayLines = SendMessageA(ControlsOf(window).History, EM_GETLINECOUNT, 0, 0);

    window = FreshWindow();
    for (int i = 0; i < SHORT_LINES; ++i)
        whisperShort.push_back(Whisper(ChatLine(i)));
    window = FreshWindow();
    for (int i = 0; i < FILL_LINES; ++i)
        Whisper(ChatLine(i));
    for (int i = 0; i < FULL_LINES; ++i)
        whisperFull.push_back(Whisper(ChatLine(FILL_LINES + i)));
    // The whispers went all the way: the newest is shown, and every one of them is in the log.
    const std::string last = ChatLine(FILL_LINES + FULL_LINES - 1);
    EXPECT_NE(HistoryOf(window).find("Some Player:  " + last), std::string::npos);
    EXPECT_NE(ReadLog(LOG_FILE).find("Some Player:  " + last + "\r\n"), std::string::npos);

    Timing ls = Summarise(longShort), lf = Summarise(longFull), cs = Summarise(chatShort), cf = Summarise(chatFull);
    Timing ws = Summarise(whisperShort), wf = Summarise(whisperFull);
    printf("IM history, ms per line (mean, median, max):\n");
    printf("  2,000-character lines: short %.2f %.2f %.2f, full %.2f %.2f %.2f (%zu bytes), full/short %.1fx\n",
           ls.Mean, ls.Median, ls.Max, lf.Mean, lf.Median, lf.Max, longFullSize, lf.Mean / ls.Mean);
    printf("  40-80-character lines: short %.2f %.2f %.2f, full %.2f %.2f %.2f (%zu bytes, %ld display lines), "
           "full/short %.1fx\n",
           cs.Mean, cs.Median, cs.Max, cf.Mean, cf.Median, cf.Max, chatFullSize,
           static_cast<long>(chatFullDisplayLines), cf.Mean / cs.Mean);
    printf("IM whisper received through MessagePump (window, history, label, log), ms (mean, median, max):\n");
    printf("  short history %.2f %.2f %.2f, full history %.2f %.2f %.2f, full/short %.1fx "
           "(target: at most 1.5x and 10 ms)\n",
           ws.Mean, ws.Median, ws.Max, wf.Mean, wf.Median, wf.Max, wf.Mean / ws.Mean);
    printf("Baseline, the whole full text of 2,000-character lines set again: %.2f ms per line\n", wholeText);
    printf("Baseline, a bare edit box of the history's styles gaining a 40-80-character line at its end: %.2f ms\n",
           bareEdit);
    fflush(stdout);
}

namespace {

// A log of about size bytes of ordinary talk in the log folder, written in large pieces.
void WriteLongLog(const std::string &path, size_t size)
{
    std::string piece = std::string("Tolvaris Whisper Log---------------\r\nSession started Friday 18/12/2026 9:05\r\n");
    for (int i = 0; piece.size() < (1u << 20); ++i)
        piece += (i % 2 ? "[ " + ChatLine(i) + " ]" : "Some Player:  " + ChatLine(i)) + "\r\n";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    for (size_t written = 0; written < size; written += piece.size()) {
        DWORD done = 0;
        WriteFile(file, piece.data(), static_cast<DWORD>(std::min(piece.size(), size - written)), &done, nullptr);
    }
    CloseHandle(file);
}

} // namespace

// Opening a window reads at most 4 KB from the end of the player's log: a 100 MB log costs what a small one does.
// The small log holds more than 4 KB too, so that both windows show as much of it.
// The three players take turns, so that the machine's changing load falls on each alike.
TEST_F(ImHistoryBenchmark, TimeToOpenAWindowOverLogsOfEverySize)
{
    Start();
    const int ROUNDS = 60;
    struct LogSize {
        const char *Name;
        const char *Player;
        size_t Bytes; // 0: no log
        std::vector<double> Times;
    } sizes[] = {{"no log (baseline)", "No|Log", 0, {}},
                 {"a 16 KB log", "Small|Log", 16384, {}},
                 {"a 100 MB log", "Big|Log", 100u << 20, {}}};
    auto logOf = [&](const LogSize &size) {
        std::string name = size.Player;
        name[name.find('|')] = ' ';
        return LogFolder() + "\\" + name + "_log.txt";
    };
    for (const LogSize &size : sizes) {
        DeleteFileA(logOf(size).c_str());
        if (size.Bytes)
            WriteLongLog(logOf(size), size.Bytes);
    }
    for (int round = 0; round < ROUNDS; ++round) {
        for (LogSize &size : sizes) {
            // Without a log each window would find the one the last wrote.
            if (!size.Bytes)
                DeleteFileA(logOf(size).c_str());
            double start = MillisecondsNow();
            host.Command(CMD_OPEN_IM, size.Player);
            host.PumpMessages();
            size.Times.push_back(MillisecondsNow() - start);
            std::string title = std::string(size.Player) + " - Me Too";
            title[title.find('|')] = ' ';
            HWND window = ImWindow(title);
            ASSERT_NE(window, nullptr) << size.Name;
            EXPECT_EQ(HistoryOf(window).find("----------------------------------------") != std::string::npos,
                      size.Bytes != 0)
                << size.Name << ", round " << round;
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            host.PumpMessages();
        }
    }
    Timing none = Summarise(sizes[0].Times), small = Summarise(sizes[1].Times), big = Summarise(sizes[2].Times);
    printf("IM window opened for a player (window, controls, log read and opened), ms (mean, median, max), %d each:\n",
           ROUNDS);
    printf("  no log (baseline): %.2f %.2f %.2f\n", none.Mean, none.Median, none.Max);
    printf("  a 16 KB log: %.2f %.2f %.2f\n", small.Mean, small.Median, small.Max);
    printf("  a 100 MB log: %.2f %.2f %.2f\n", big.Mean, big.Median, big.Max);
    printf("  medians: 100 MB over 16 KB %.2fx, 16 KB over no log %.2fx (target: 100 MB no more than 16 KB)\n",
           big.Median / small.Median, small.Median / none.Median);
    // What reading the whole of the large log would add to each opening.
    double start = MillisecondsNow();
    HANDLE file = CreateFileA(logOf(sizes[2]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<char> piece(1 << 20);
    DWORD read = 0;
    size_t total = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &read,
                                                    nullptr) && read > 0)
        total += read;
    CloseHandle(file);
    printf("Baseline, reading the whole 100 MB log once (%zu bytes, from the page cache): %.2f ms\n", total, MillisecondsNow() - start);
    for (const LogSize &size : sizes)
        DeleteFileA(logOf(size).c_str());
    fflush(stdout);
}
