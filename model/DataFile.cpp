// data.oye on disk: the options and the buddy list loaded at start-up and saved whole, never half-written.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "base/Module.h"
#include "base/Strings.h"
#include "model/DataCodec.h"
#include "model/Deletions.h"
#include "model/FileSave.h"
#include "model/Model.h"
#include "model/Settings.h"

// The defaults of a first start; LoadDataFile sets them again when there is no file.
SettingsRecord Settings = {
    0,    // HideImWhispers
    1,    // LogImWhispers
    1,    // ForceWhispersIntoIms
    1,    // OnlineNotifications
    0,    // ImWindowsOnTop
    1,    // BuddyListOnTop
    0,    // TransfersOnTop
    0,    // ImPopToFront
    1,    // SortByStatus
    0,    // AutoDeclineTransfers
    1,    // HideTransferTalk
    0,    // ImPopFocus
    1,    // AutoActivate
    1,    // ForceRequestsIntoIms
    0,    // HideOfflineBuddies
    DEFAULT_NAME_DELAY_MS,
    DEFAULT_CYCLE_DELAY_MS,
    nullptr,
};
RECT BuddyListRect = {DEFAULT_WINDOW_LEFT, DEFAULT_WINDOW_TOP, DEFAULT_WINDOW_LEFT + MIN_WINDOW_WIDTH,
                      DEFAULT_WINDOW_TOP + MIN_WINDOW_HEIGHT};

void SetOption(BYTE SettingsRecord::*option, bool on)
{
    Settings.*option = on ? 1 : 0;
}

void SetNameDelay(int16_t delayMs)
{
    Settings.NameDelayMs = delayMs;
}

void SetCycleDelay(uint32_t delayMs)
{
    Settings.CycleDelayMs = delayMs;
}

void SetLogDirectory(char *directory)
{
    free(Settings.LogDirectory);
    Settings.LogDirectory = directory;
}

void SetBuddyListRect(const RECT &rect)
{
    if (EqualRect(&rect, &BuddyListRect))
        return;
    BuddyListRect = rect;
    ScheduleSave();
}

static const struct {
    BYTE SettingsRecord::*Field;
    uint32_t Bit;
} SETTING_FIELDS[] = {
    {&SettingsRecord::HideImWhispers, SETTING_HIDE_IM_WHISPERS},
    {&SettingsRecord::LogImWhispers, SETTING_LOG_IM_WHISPERS},
    {&SettingsRecord::ForceWhispersIntoIms, SETTING_FORCE_WHISPERS_INTO_IMS},
    {&SettingsRecord::OnlineNotifications, SETTING_ONLINE_NOTIFICATIONS},
    {&SettingsRecord::ImWindowsOnTop, SETTING_IM_WINDOWS_ON_TOP},
    {&SettingsRecord::BuddyListOnTop, SETTING_BUDDY_LIST_ON_TOP},
    {&SettingsRecord::TransfersOnTop, SETTING_TRANSFERS_ON_TOP},
    {&SettingsRecord::ImPopToFront, SETTING_IM_POP_TO_FRONT},
    {&SettingsRecord::SortByStatus, SETTING_SORT_BY_STATUS},
    {&SettingsRecord::AutoDeclineTransfers, SETTING_AUTO_DECLINE_TRANSFERS},
    {&SettingsRecord::HideTransferTalk, SETTING_HIDE_TRANSFER_TALK},
    {&SettingsRecord::ImPopFocus, SETTING_IM_POP_FOCUS},
    {&SettingsRecord::AutoActivate, SETTING_AUTO_ACTIVATE},
    {&SettingsRecord::ForceRequestsIntoIms, SETTING_FORCE_REQUESTS_INTO_IMS},
    {&SettingsRecord::HideOfflineBuddies, SETTING_HIDE_OFFLINE_BUDDIES},
};

static const char DATA_FILE_NAME[] = "data.oye";
// A save is written here first and takes the data file's place only once it is complete.
static const char NEW_FILE_SUFFIX[] = ".new";
// A file that could not be read in full is kept under this name (then with 2, 3, ... appended) before the next
// save replaces it.
// Files are a few kilobytes; anything beyond this is not read.
static const DWORD READ_LIMIT = 16 * 1024 * 1024;

static const char SEED_GROUP[] = "Hoi Polloi";
static const char SEED_BUDDY[] = "Marrowen";

const size_t PATH_SIZE = DATA_FILE_PATH_SIZE;

static bool SaveWaiting; // the save timer is set
static bool SaveFailing; // the last save failed: the timer tries it again
static void RetryLater();

static void DataFilePath(char *path, const char *suffix)
{
    GetModuleFolder(path);
    strcat(path, DATA_FILE_NAME);
    strcat(path, suffix);
}

// The saved place is kept while the list's title bar lies at least partly on the work area of some monitor, as
// the monitors are at each load and save: a list left on a second monitor, or left of the primary one at negative
// coordinates, comes back there. A place on no monitor (one unplugged since) goes back to the default.
static void PlaceOnAMonitor(int32_t &left, int32_t &top, int32_t width, void *)
{
    RECT titleBar = {left, top, left + width,
                     top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME)};
    HMONITOR monitor = MonitorFromRect(&titleBar, MONITOR_DEFAULTTONULL);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    RECT shared;
    if (monitor && GetMonitorInfoA(monitor, &info) && IntersectRect(&shared, &titleBar, &info.rcWork))
        return;
    left = DEFAULT_WINDOW_LEFT;
    top = DEFAULT_WINDOW_TOP;
}

static const WindowPlacer ON_A_MONITOR = {PlaceOnAMonitor, nullptr};

static DataModel CurrentModel()
{
    DataModel model;
    model.Flags = 0;
    for (const auto &setting : SETTING_FIELDS)
        if (Settings.*setting.Field)
            model.Flags |= setting.Bit;
    model.NameDelayMs = Settings.NameDelayMs;
    model.CycleDelayMs = Settings.CycleDelayMs;
    model.Left = BuddyListRect.left;
    model.Top = BuddyListRect.top;
    model.Right = BuddyListRect.right;
    model.Bottom = BuddyListRect.bottom;
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next) {
        const Group *group = groupNode->Item;
        DataGroup stored;
        stored.Name = group->Name;
        stored.Expanded = group->Expanded != 0;
        stored.Enabled = group->Enabled != 0;
        for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
            stored.Buddies.push_back({node->Item->Name, node->Item->Note ? node->Item->Note : ""});
        model.Groups.push_back(std::move(stored));
    }
    model.HasLogDirectory = Settings.LogDirectory != nullptr;
    if (Settings.LogDirectory)
        model.LogDirectory = Settings.LogDirectory;
    return model;
}

// Groups and buddies as stored: no duplicate check, no conversion, no tree items, no save. False when memory
// runs out part-way; what was installed by then stays in the lists for Shutdown's release.
static bool InstallModel(const DataModel &model)
{
    for (const auto &setting : SETTING_FIELDS)
        Settings.*setting.Field = (model.Flags & setting.Bit) ? 1 : 0;
    Settings.NameDelayMs = model.NameDelayMs;
    Settings.CycleDelayMs = model.CycleDelayMs;
    BuddyListRect = {model.Left, model.Top, model.Right, model.Bottom};
    free(Settings.LogDirectory);
    Settings.LogDirectory = nullptr;
    if (model.HasLogDirectory && !(Settings.LogDirectory = CopyString(model.LogDirectory.c_str())))
        return false;

    for (const DataGroup &stored : model.Groups) {
        Group *group = new (std::nothrow) Group;
        if (!group)
            return false;
        // In the lists before anything else can fail, so that Shutdown's release finds every record.
        Groups.Append(group);
        group->Name = CopyString(stored.Name.c_str());
        if (!group->Name)
            return false;
        group->Expanded = stored.Expanded ? 1 : 0;
        group->Enabled = stored.Enabled ? 1 : 0;
        for (const DataBuddy &storedBuddy : stored.Buddies) {
            Buddy *buddy = new (std::nothrow) Buddy;
            if (!buddy)
                return false;
            buddy->Group = group;
            group->Buddies.Append(buddy);
            buddy->Name = CopyString(storedBuddy.Name.c_str());
            if (!buddy->Name)
                return false;
            if (!storedBuddy.Note.empty() && !(buddy->Note = CopyString(storedBuddy.Note.c_str())))
                return false;
        }
    }
    return true;
}

void ReleaseModel()
{
    SetModelChanged(nullptr);
    ForgetDeletions();
    ReleaseAllGroups();
    free(Settings.LogDirectory);
    Settings.LogDirectory = nullptr;
}

// The first group and buddy of a new list, saved at once, so that a first start leaves a file behind.
static void SeedBuddyList()
{
    AddGroup(SEED_GROUP);
    if (AddBuddy(SEED_BUDDY, nullptr))
        SaveDataFile();
}

static DataFileLoad LoadModel()
{
    DataFileLoad result = {DATA_FILE_READ, ""};
    ReleaseAllGroups();

    char folder[HOST_FOLDER_SIZE];
    char path[PATH_SIZE];
    GetModuleFolder(folder);
    DataFilePath(path, "");

    std::vector<uint8_t> bytes;
    bool complete = true;
    if (!ReadFileWhole(path, 0, READ_LIMIT, bytes, complete)) {
        if (!InstallModel(DefaultDataModel(folder))) {
            result.Outcome = DATA_FILE_OUT_OF_MEMORY;
            return result;
        }
        SeedBuddyList();
        result.Outcome = DATA_FILE_FIRST_START;
        return result;
    }
    DataModel model;
    DecodeReport report = DecodeDataFile(bytes.data(), bytes.size(), folder, ON_A_MONITOR, model);
    bool damaged = report.Damaged || !complete;

    // Kept before anything can save: the next save replaces the file and whatever could not be read with it.
    bool isKept = damaged && KeepDamagedFile(path, result.KeptAs, sizeof result.KeptAs);
    if (!isKept)
        result.KeptAs[0] = 0;
    if (!InstallModel(model)) {
        result.Outcome = DATA_FILE_OUT_OF_MEMORY;
        return result;
    }
    // Nothing at all could be read: start as on a first start.
    if (!report.HeaderRead) {
        SeedBuddyList();
        result.Outcome = DATA_FILE_FIRST_START;
    }
    if (damaged)
        result.Outcome = isKept ? DATA_FILE_DAMAGED_KEPT : DATA_FILE_DAMAGED_NOT_KEPT;
    return result;
}

// What loading makes (a group for an oldest-layout file) is no change of the user's: an older file stays as it
// is until a save the user causes.
DataFileLoad LoadDataFile()
{
    DataFileLoad result = LoadModel();
    CancelScheduledSave();
    // A first start's save that failed is tried again like any other.
    if (SaveFailing)
        RetryLater();
    SetModelChanged(ScheduleSave);
    return result;
}

void CancelScheduledSave()
{
    if (SaveWaiting)
        KillTimer(HostWindow(), SAVE_TIMER);
    SaveWaiting = false;
}

// The timer is set once for the first change and not again for the ones that follow, so that a steady stream
// of changes (a window dragged about) still reaches the disk in time.
void ScheduleSave()
{
    if (SaveWaiting)
        return;
    if (HostWindow() && SetTimer(HostWindow(), SAVE_TIMER, SAVE_DELAY_MS, nullptr))
        SaveWaiting = true;
    else
        SaveDataFile();
}

void OnSaveTimer()
{
    CancelScheduledSave();
    SaveDataFile();
}

static const char DATA_FILE_HOLDS[] = "buddy list";
static ToldSaveFailures Told;

static void SaveOrTell(bool final)
{
    CancelScheduledSave();
    char path[PATH_SIZE];
    char newPath[PATH_SIZE];
    DataFilePath(path, "");
    DataFilePath(newPath, NEW_FILE_SUFFIX);
    std::vector<uint8_t> bytes = EncodeDataFile(CurrentModel(), ON_A_MONITOR);
    DWORD error = SaveFileWhole(path, newPath, bytes.data(), bytes.size());
    SaveFailing = error != ERROR_SUCCESS;
    if (!SaveFailing) {
        ForgetToldFailures(Told);
        return;
    }
    if (!final)
        RetryLater();
    TellSaveFailure(Told, DATA_FILE_HOLDS, path, error, final);
}

// The changes stay in memory; the save is tried again until it works, without the fallback of ScheduleSave,
// which would save at once again.
static void RetryLater()
{
    if (HostWindow() && SetTimer(HostWindow(), SAVE_TIMER, SAVE_RETRY_MS, nullptr))
        SaveWaiting = true;
}

void SaveDataFile()
{
    SaveOrTell(false);
}

void SaveDataFileAtShutdown()
{
    SaveOrTell(true);
}
