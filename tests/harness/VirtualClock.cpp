// The virtual timer queue and clocks, and the fakes of the module's time and timer imports that read them.
#include "harness/VirtualClock.h"

#include <time.h>

#include <gtest/gtest.h>

#include "harness/ImportPatch.h"

namespace harness {

namespace {

// Replaces the machine's time with one millisecond count, NowMs, from which the tick count, the
// calendar and the file time are all derived. PatchTimeImports makes a clock the active one and
// points a module's imports at the fakes, which read this pointer and answer 0, FALSE or nothing
// while it is null. Time does not pass by itself: Advance moves NowMs from one due timer to the
// next and delivers each on the calling thread, so a test sees the same order on each run. Local
// time and UTC are the same here, and there is no daylight saving.
VirtualClock *ActiveClock;

const int64_t MS_PER_DAY = 86400000;
const int64_t FILETIME_UNIX_EPOCH = 116444736000000000LL; // 100-ns units from 1601 to 1970

// Rounds down where plain division rounds toward zero: FloorDiv(-1, 1000) is -1, not 0. Dates
// before 1970 need this to fall on the right day.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

SYSTEMTIME SystemTimeFromCalendarMs(int64_t calendarMs)
{
    int64_t days = FloorDiv(calendarMs, MS_PER_DAY);
    // Lies between 0 and 86399999 before 1970 too: -1 ms is day -1 with 86399999 ms, which is
    // 23:59:59.999 on 1969-12-31.
    int64_t msOfDay = calendarMs - days * MS_PER_DAY;
    int64_t year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    // Sunday is 0. The remainder can be as low as -6, and adding 11 keeps it positive: day 0 gives
    // 11 % 7 = 4, Thursday, and day -1 gives 10 % 7 = 3, Wednesday.
    time.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    time.wHour = static_cast<WORD>(msOfDay / 3600000);
    time.wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
    time.wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    time.wMilliseconds = static_cast<WORD>(msOfDay % 1000);
    return time;
}

void FillTm(int64_t seconds, struct tm &out)
{
    int64_t days = FloorDiv(seconds, 86400);
    int64_t secondOfDay = seconds - days * 86400;
    int64_t year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    out = {};
    out.tm_sec = static_cast<int>(secondOfDay % 60);
    out.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    out.tm_hour = static_cast<int>(secondOfDay / 3600);
    out.tm_mday = static_cast<int>(day);
    out.tm_mon = static_cast<int>(month) - 1;
    out.tm_year = static_cast<int>(year - 1900);
    out.tm_wday = static_cast<int>(((days % 7) + 11) % 7);
    // Counts from 0 on 1 January, as tm_mon counts from 0 for January.
    out.tm_yday = static_cast<int>(days - DaysFromCivil(year, 1, 1));
    out.tm_isdst = 0;
}

// mktime's normalisation: months and seconds out of range carry into the next field; the fields are rewritten.
int64_t SecondsFromTm(struct tm *value)
{
    int64_t month = value->tm_mon;
    // Month 13 of 2026 carries one year and leaves month 1, February 2027; month -1 takes one year
    // off and leaves 11, December.
    int64_t year = value->tm_year + 1900LL + FloorDiv(month, 12);
    month -= FloorDiv(month, 12) * 12;
    // Days, hours, minutes and seconds are added as plain offsets from the first of the month, so
    // they may be negative or too large: day 0 is the last day of the month before.
    int64_t seconds = (DaysFromCivil(year, static_cast<unsigned>(month + 1), 1) + value->tm_mday - 1) * 86400 +
                      value->tm_hour * 3600LL + value->tm_min * 60LL + value->tm_sec;
    FillTm(seconds, *value);
    return seconds;
}

// The one result buffer of the localtime and gmtime fakes. The next call overwrites it, as with
// the C runtime's own, so a caller copies what it wants to keep.
struct tm SharedTm;

UINT_PTR WINAPI FakeSetTimer(HWND window, UINT_PTR id, UINT interval, TIMERPROC proc)
{
    return ActiveClock ? ActiveClock->SetTimer(window, id, interval, proc) : 0;
}

BOOL WINAPI FakeKillTimer(HWND window, UINT_PTR id)
{
    return ActiveClock ? ActiveClock->KillTimer(window, id) : FALSE;
}

DWORD WINAPI FakeGetTickCount()
{
    return ActiveClock ? ActiveClock->TickCount() : 0;
}

ULONGLONG WINAPI FakeGetTickCount64()
{
    // Starts from the same base as TickCount but is not cut to 32 bits, so it does not wrap.
    return ActiveClock ? VirtualClock::TICK_BASE + ActiveClock->Now() : 0;
}

void WINAPI FakeGetLocalTime(LPSYSTEMTIME time)
{
    if (time && ActiveClock)
        *time = ActiveClock->LocalTime();
}

void WINAPI FakeGetSystemTimeAsFileTime(LPFILETIME time)
{
    if (!time || !ActiveClock)
        return;
    SYSTEMTIME now = ActiveClock->LocalTime();
    // CalendarSeconds and wMilliseconds both come from rounding down, so they add up to the exact
    // millisecond, before 1970 too.
    int64_t ms = ActiveClock->CalendarSeconds() * 1000 + now.wMilliseconds;
    // A millisecond is 10000 units of 100 ns: one second after 1970 began gives 10000000 +
    // 116444736000000000.
    uint64_t value = static_cast<uint64_t>(ms * 10000 + FILETIME_UNIX_EPOCH);
    time->dwLowDateTime = static_cast<DWORD>(value);
    time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

__time32_t __cdecl FakeTime32(__time32_t *out)
{
    __time32_t now = ActiveClock ? static_cast<__time32_t>(ActiveClock->CalendarSeconds()) : 0;
    if (out)
        *out = now;
    return now;
}

__time64_t __cdecl FakeTime64(__time64_t *out)
{
    __time64_t now = ActiveClock ? ActiveClock->CalendarSeconds() : 0;
    if (out)
        *out = now;
    return now;
}

struct tm *__cdecl FakeLocaltime32(const __time32_t *value)
{
    // Null and times before 1970 give a null result, which the module has to be ready for.
    if (!value || *value < 0)
        return nullptr;
    FillTm(*value, SharedTm);
    return &SharedTm;
}

struct tm *__cdecl FakeLocaltime64(const __time64_t *value)
{
    if (!value || *value < 0)
        return nullptr;
    FillTm(*value, SharedTm);
    return &SharedTm;
}

// Besides returning the seconds, this rewrites the caller's fields in normal form; null gives -1,
// mktime's value for failure.
__time32_t __cdecl FakeMktime32(struct tm *value)
{
    return value ? static_cast<__time32_t>(SecondsFromTm(value)) : -1;
}

__time64_t __cdecl FakeMktime64(struct tm *value)
{
    return value ? SecondsFromTm(value) : -1;
}

struct TimeImport {
    const char *Library;
    const char *Function;
    const void *Fake;
};

// The plain msvcrt names share the 32-bit fakes, which suits a module whose time_t is 32 bits
// wide. GetSystemTime and the gmtime family get the local-time fakes, so UTC and local time agree.
// An import missing from this table still reads the real clock.
const TimeImport TIME_IMPORTS[] = {
    {"user32.dll", "SetTimer", reinterpret_cast<const void *>(FakeSetTimer)},
    {"user32.dll", "KillTimer", reinterpret_cast<const void *>(FakeKillTimer)},
    {"kernel32.dll", "GetTickCount", reinterpret_cast<const void *>(FakeGetTickCount)},
    {"kernel32.dll", "GetTickCount64", reinterpret_cast<const void *>(FakeGetTickCount64)},
    {"kernel32.dll", "GetLocalTime", reinterpret_cast<const void *>(FakeGetLocalTime)},
    {"kernel32.dll", "GetSystemTime", reinterpret_cast<const void *>(FakeGetLocalTime)},
    {"kernel32.dll", "GetSystemTimeAsFileTime", reinterpret_cast<const void *>(FakeGetSystemTimeAsFileTime)},
    {"msvcrt.dll", "time", reinterpret_cast<const void *>(FakeTime32)},
    {"msvcrt.dll", "_time32", reinterpret_cast<const void *>(FakeTime32)},
    {"msvcrt.dll", "_time64", reinterpret_cast<const void *>(FakeTime64)},
    {"msvcrt.dll", "localtime", reinterpret_cast<const void *>(FakeLocaltime32)},
    {"msvcrt.dll", "_localtime32", reinterpret_cast<const void *>(FakeLocaltime32)},
    {"msvcrt.dll", "_localtime64", reinterpret_cast<const void *>(FakeLocaltime64)},
    {"msvcrt.dll", "gmtime", reinterpret_cast<const void *>(FakeLocaltime32)},
    {"msvcrt.dll", "_gmtime32", reinterpret_cast<const void *>(FakeLocaltime32)},
    {"msvcrt.dll", "_gmtime64", reinterpret_cast<const void *>(FakeLocaltime64)},
    {"msvcrt.dll", "mktime", reinterpret_cast<const void *>(FakeMktime32)},
    {"msvcrt.dll", "_mktime32", reinterpret_cast<const void *>(FakeMktime32)},
    {"msvcrt.dll", "_mktime64", reinterpret_cast<const void *>(FakeMktime64)},
};

} // namespace

// Howard Hinnant's days-from-civil and its inverse, day 0 being 1970-01-01.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last.
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Gives the day within the March-based year, without a table of month lengths: 1 March is 2 /
    // 5 = 0 and 1 April is 155 / 5 = 31.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years, or 146097 days. For 1970-01-01 the era is 4 and dayOfEra 135080, so
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(int64_t days, int64_t &year, unsigned &month, unsigned &day)
{
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days so that dividing by 365 gives whole years. For day 0, dayOfEra is
    // 135080, and (135080 - 92 + 3 - 0) / 365 = 369.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Day 306 of the March-based year gives month index 1532 / 153 = 10, which becomes January;
    // the last line then adds the year taken off for January and February.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

VirtualClock::VirtualClock()
{
    // A fixed start gives date-dependent results the same values on each run; a test that needs
    // another date sets it.
    SetLocalTime(2026, 12, 18, 9, 5, 7);
}

uint32_t VirtualClock::TickCount() const
{
    // The cast wraps at 32 bits, as the real GetTickCount does.
    return static_cast<uint32_t>(TICK_BASE + NowMs);
}

void VirtualClock::SetLocalTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    int64_t calendarMs = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * MS_PER_DAY +
                         hour * 3600000LL + minute * 60000LL + second * 1000LL + millisecond;
    // Keeps the calendar time that belongs to NowMs 0, not the current one. Setting the date thus
    // moves neither the tick count nor the due time of a timer.
    CalendarAtZeroMs = calendarMs - static_cast<int64_t>(NowMs);
}

SYSTEMTIME VirtualClock::LocalTime() const
{
    return SystemTimeFromCalendarMs(CalendarAtZeroMs + static_cast<int64_t>(NowMs));
}

int64_t VirtualClock::CalendarSeconds() const
{
    return FloorDiv(CalendarAtZeroMs + static_cast<int64_t>(NowMs), 1000);
}

// Windows ends a window's timers when the window is destroyed; here they go the next time the list
// is looked at. Even the const lookups may therefore shorten Active.
void VirtualClock::DropTimersOfDeadWindows() const
{
    // Runs from the end, so erasing an entry does not shift those still to be checked. Thread
    // timers have no window and stay.
    for (size_t i = Active.size(); i-- > 0;)
        if (Active[i].Window && !IsWindow(Active[i].Window))
            Active.erase(Active.begin() + static_cast<ptrdiff_t>(i));
}

// The reference is to the live list, which setting, killing or advancing changes under the caller.
const std::vector<VirtualTimer> &VirtualClock::Timers() const
{
    DropTimersOfDeadWindows();
    return Active;
}

// The pointer leads into Active and holds until that list next changes. A null window looks for a
// thread timer.
const VirtualTimer *VirtualClock::Find(HWND window, UINT_PTR id) const
{
    DropTimersOfDeadWindows();
    for (const VirtualTimer &timer : Active)
        if (timer.Window == window && timer.Id == id)
            return &timer;
    return nullptr;
}

// Leaves the time, the history and the serial numbers as they are.
void VirtualClock::Reset()
{
    Active.clear();
}

UINT_PTR VirtualClock::SetTimer(HWND window, UINT_PTR id, UINT interval, TIMERPROC proc)
{
    // A destroyed window gets no timer, but the attempt goes into the history as failed.
    if (window && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        History.push_back({true, window, id, interval, NowMs, FALSE});
        return 0;
    }
    // An interval of 0 is raised to USER_TIMER_MINIMUM, so a repeating timer moves time forward
    // with each delivery. The history keeps the interval asked for, not this one.
    UINT kept = interval < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM
                : interval > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM
                                                : interval;
    // A window's timer is named by the window and the id; a thread timer by the id Windows handed out.
    if (!window && !Find(nullptr, id))
        id = NextThreadTimerId++;
    // Recorded once the id is settled, so a new thread timer appears under the id handed out.
    History.push_back({true, window, id, interval, NowMs, TRUE});
    DropTimersOfDeadWindows();
    for (VirtualTimer &timer : Active) {
        if (timer.Window == window && timer.Id == id) {
            // Setting a timer again restarts it from now, with the new interval and procedure; the
            // new serial puts it behind others due at the same moment.
            timer = {window, id, kept, NowMs + kept, proc, NextSerial++};
            // A window's timer may have id 0, but a result of 0 means failure, so 1 is returned
            // for it.
            return id ? id : 1;
        }
    }
    Active.push_back({window, id, kept, NowMs + kept, proc, NextSerial++});
    return id ? id : 1;
}

BOOL VirtualClock::KillTimer(HWND window, UINT_PTR id)
{
    // Comes first, so killing the timer of a destroyed window fails and is recorded as a failure.
    DropTimersOfDeadWindows();
    for (size_t i = 0; i < Active.size(); ++i) {
        if (Active[i].Window == window && Active[i].Id == id) {
            Active.erase(Active.begin() + static_cast<ptrdiff_t>(i));
            History.push_back({false, window, id, 0, NowMs, TRUE});
            return TRUE;
        }
    }
    History.push_back({false, window, id, 0, NowMs, FALSE});
    return FALSE;
}

// With timers of 100 and 250 ms set at time 0, Advance(300) delivers at 100, 200, 250 and 300: a
// timer due exactly at the target still counts.
void VirtualClock::Advance(uint64_t ms)
{
    const uint64_t target = NowMs + ms;
    // Messages already waiting are handled before time moves, so timers set by their handlers can
    // fall due within this call.
    if (AfterDelivery)
        AfterDelivery();
    for (uint64_t delivered = 0;; ++delivered) {
        // A timer that keeps falling due at once (re-armed by its own handler, say) would keep this loop going
        // for good; the test fails instead, and time jumps to the target.
        if (delivered == DeliveryLimit) {
            ADD_FAILURE() << "Advance(" << ms << ") delivered " << DeliveryLimit
                          << " timers and stopped; the rest were not delivered";
            break;
        }
        // The size of the list stands for none found.
        size_t best = Active.size();
        for (size_t i = 0; i < Active.size(); ++i) {
            if (Active[i].Due > target)
                continue;
            // The earliest due time wins, and among equal ones the lowest serial, which is the
            // timer set first.
            if (best == Active.size() || Active[i].Due < Active[best].Due ||
                (Active[i].Due == Active[best].Due && Active[i].Serial < Active[best].Serial))
                best = i;
        }
        if (best == Active.size())
            break;
        // A copy, because the handler may set or kill timers and so move or remove the entry.
        VirtualTimer timer = Active[best];
        // A nested Advance may already have taken the time past this one's due time; it is then
        // delivered late, at the current time.
        if (timer.Due > NowMs)
            NowMs = timer.Due;
        // The window may have been destroyed by an earlier delivery in this loop.
        if (timer.Window && !IsWindow(timer.Window)) {
            Active.erase(Active.begin() + static_cast<ptrdiff_t>(best));
            continue;
        }
        // Rescheduled before delivery: the handler's own SetTimer or KillTimer then acts on the next round.
        Active[best].Due = NowMs + timer.Interval;
        // A procedure is called directly and a window's message is sent, so both are finished
        // before the next line. A thread timer's message is posted and waits for the pumping in
        // AfterDelivery.
        if (timer.Proc)
            timer.Proc(timer.Window, WM_TIMER, timer.Id, TickCount());
        else if (timer.Window)
            SendMessageA(timer.Window, WM_TIMER, timer.Id, 0);
        else
            PostThreadMessageA(GetCurrentThreadId(), WM_TIMER, timer.Id, 0);
        if (AfterDelivery)
            AfterDelivery();
    }
    // A delivery may itself have advanced the clock further; time never runs backwards.
    if (NowMs < target)
        NowMs = target;
    // Handles what is still queued with the clock at its final time.
    if (AfterDelivery)
        AfterDelivery();
}

std::vector<std::string> PatchTimeImports(HMODULE module, VirtualClock *clock)
{
    // There is one active clock for all patched modules, so a later call with another clock
    // redirects those patched earlier too.
    ActiveClock = clock;
    std::vector<std::string> patched;
    // A name goes into the result only if the module really imports it, so a test can see what was
    // replaced.
    for (const TimeImport &import : TIME_IMPORTS)
        if (PatchImport(module, import.Library, import.Function, import.Fake) > 0)
            patched.push_back(std::string(import.Library) + "!" + import.Function);
    return patched;
}

void ReleaseClock(VirtualClock *clock)
{
    // Releasing a clock that another has since replaced leaves the newer one active.
    if (ActiveClock == clock)
        ActiveClock = nullptr;
}

} // namespace harness
