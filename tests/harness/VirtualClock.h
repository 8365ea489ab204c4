// Virtual time for the module under test: a timer queue behind SetTimer/KillTimer and the clocks it reads.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace harness {

// A timer the module set and has not killed.
struct VirtualTimer {
    HWND Window;
    UINT_PTR Id;
    UINT Interval; // as Windows keeps it: at least 10 ms, at most 0x7FFFFFFF
    uint64_t Due;  // virtual milliseconds
    TIMERPROC Proc;
    uint64_t Serial; // new for every SetTimer call, so that a replaced timer is told from the old one
};

// One SetTimer or KillTimer call of the module, in the order made.
struct TimerCall {
    bool Set; // false for KillTimer
    HWND Window;
    UINT_PTR Id;
    UINT Requested; // the interval the module asked for (SetTimer only)
    uint64_t At;    // virtual milliseconds when the call was made
    BOOL Result;    // KillTimer's result; SetTimer's is nonzero
};

// Virtual milliseconds start at 0 and only Advance moves them; the calendar clock moves with them from a
// settable local date-time. Local time and UTC are the same virtual clock (no time zone, no daylight saving).
class VirtualClock {
public:
    VirtualClock();

    uint64_t Now() const { return NowMs; }
    // What GetTickCount answers: a fixed base plus Now(), wrapping at 32 bits.
    uint32_t TickCount() const;
    static const uint32_t TICK_BASE = 0x00100000;

    // Sets the calendar so that Now() is this local time; the default is Friday 2026-12-18 09:05:07.000.
    void SetLocalTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
    SYSTEMTIME LocalTime() const;
    // Seconds since 1970-01-01 00:00:00, as time() answers.
    int64_t CalendarSeconds() const;

    // Moves virtual time forward by ms, delivering every timer that falls due on the way, earliest first (ties in
    // the order they were set); a periodic timer fires once per interval. Each delivery is a WM_TIMER sent to the
    // timer's window (or a call of its TIMERPROC), followed by AfterDelivery. A timer whose window is gone is
    // dropped, as Windows does.
    void Advance(uint64_t ms);
    // Delivers what is due now without moving time (after a timer was set for the current moment).
    void DeliverDue() { Advance(0); }
    std::function<void()> AfterDelivery;
    // At most this many deliveries per Advance; reaching it fails the test.
    uint64_t DeliveryLimit = 10000000;

    // Timers of windows that have been destroyed are gone, as Windows kills them with the window.
    const VirtualTimer *Find(HWND window, UINT_PTR id) const;
    const std::vector<VirtualTimer> &Timers() const;
    const std::vector<TimerCall> &Calls() const { return History; }
    void ClearCalls() { History.clear(); }
    // Forgets every timer (the module was unloaded); time keeps its value.
    void Reset();

    // The module's SetTimer and KillTimer, with Windows' rules for ids and intervals.
    UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT interval, TIMERPROC proc);
    BOOL KillTimer(HWND window, UINT_PTR id);

private:
    void DropTimersOfDeadWindows() const;

    uint64_t NowMs = 0;
    int64_t CalendarAtZeroMs; // calendar milliseconds since 1970 at Now() == 0
    uint64_t NextSerial = 1;
    UINT_PTR NextThreadTimerId = 0x7F00;
    mutable std::vector<VirtualTimer> Active;
    std::vector<TimerCall> History;
};

// Calendar arithmetic on the proleptic Gregorian calendar, shared by the fakes.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
void CivilFromDays(int64_t days, int64_t &year, unsigned &month, unsigned &day);

// The functions through which the module reads time and sets timers, patched in every module the harness loads.
// Returns the names that were found and patched ("USER32.dll!SetTimer", ...).
std::vector<std::string> PatchTimeImports(HMODULE module, VirtualClock *clock);
// The fakes stop reading clock (they answer zero) once it is going away.
void ReleaseClock(VirtualClock *clock);

} // namespace harness
