// The keeping file on disk and the module's copy of it: loaded at start-up, each change written soon after.
#include "model/Keeping.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <set>

#include "base/Module.h"
#include "model/FileSave.h"
#include "model/Names.h"

const char KEEP_FILE_NAME[] = "keeping.txt";

namespace {

const char NEW_FILE_SUFFIX[] = ".new";
// Two hundred transfers and twenty whispers for each of many buddies are well under a megabyte.
const DWORD READ_LIMIT = 16 * 1024 * 1024;
// Times of online replies that change nothing else are written at most this often.
const uint32_t SEEN_WRITE_INTERVAL_S = 300;

// What the file holds, as the box of a failed write names it.
const char KEEP_FILE_HOLDS[] = "waiting whispers, ignored players, alerts and history";

KeepModel Kept;
bool Changed;      // the copy differs from the file
bool SaveWaiting;  // KEEP_TIMER is set
uint32_t LastWritten; // calendar seconds of the last write, 0 before it
ToldSaveFailures Told;

const std::vector<std::string> NO_WHISPERS;

void KeepFilePath(char *path, const char *suffix)
{
    GetModuleFolder(path);
    strcat(path, KEEP_FILE_NAME);
    strcat(path, suffix);
}

uint32_t Now()
{
    return static_cast<uint32_t>(time(nullptr));
}

void CancelWait()
{
    if (SaveWaiting)
        KillTimer(HostWindow(), KEEP_TIMER);
    SaveWaiting = false;
}

// One timer for the first change; the ones after it are written by the same save.
void ScheduleKeepSave()
{
    Changed = true;
    if (SaveWaiting)
        return;
    if (HostWindow() && SetTimer(HostWindow(), KEEP_TIMER, KEEP_DELAY_MS, nullptr))
        SaveWaiting = true;
    else
        SaveKeepFile();
}

// The ignored players by the name rules' key (game form, A to Z in either case): asked for every buddy each time
// a tree is filled, where a look through every kept player (one for each buddy ever seen online) would cost the
// square of the list.
std::set<std::string> IgnoredKeys;

std::string NameKey(const char *name)
{
    std::string key = GameFormOf(name);
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

void IndexIgnored()
{
    IgnoredKeys.clear();
    for (const KeptPlayer &player : Kept.Players)
        if (player.Ignored)
            IgnoredKeys.insert(NameKey(player.Name.c_str()));
}

// A player with nothing left to keep is forgotten, so that the file does not grow with them.
void DropIfEmpty(const char *player)
{
    const KeptPlayer *kept = FindKeptPlayer(Kept, player);
    if (kept && KeepsNothing(*kept))
        Kept.Players.erase(Kept.Players.begin() + (kept - Kept.Players.data()));
}

} // namespace

KeepFileLoad LoadKeepFile()
{
    KeepFileLoad result = {KEEP_FILE_READ, ""};
    CancelWait();
    Kept = KeepModel();
    IgnoredKeys.clear();
    Changed = false;
    char path[DATA_FILE_PATH_SIZE];
    KeepFilePath(path, "");
    std::vector<uint8_t> bytes;
    bool complete = true;
    if (!ReadFileWhole(path, FILE_SHARE_READ, READ_LIMIT, bytes, complete)) {
        result.Outcome = KEEP_FILE_MISSING;
        return result;
    }
    if (complete && DecodeKeepFile(bytes.data(), bytes.size(), Kept)) {
        IndexIgnored();
        return result;
    }
    Kept = KeepModel();
    if (KeepDamagedFile(path, result.KeptAs, sizeof result.KeptAs)) {
        result.Outcome = KEEP_FILE_DAMAGED_KEPT;
    } else {
        result.KeptAs[0] = 0;
        result.Outcome = KEEP_FILE_DAMAGED_NOT_KEPT;
    }
    return result;
}

// The changes stay in the copy and the write is tried again until it works, without the fallback of
// ScheduleKeepSave, which would write at once again.
static void RetryLater()
{
    if (HostWindow() && SetTimer(HostWindow(), KEEP_TIMER, SAVE_RETRY_MS, nullptr))
        SaveWaiting = true;
}

static void SaveOrTell(bool final)
{
    CancelWait();
    if (!Changed)
        return;
    char path[DATA_FILE_PATH_SIZE];
    char newPath[DATA_FILE_PATH_SIZE];
    KeepFilePath(path, "");
    KeepFilePath(newPath, NEW_FILE_SUFFIX);
    const std::string text = EncodeKeepFile(Kept);
    DWORD error = SaveFileWhole(path, newPath, text.data(), text.size());
    if (error == ERROR_SUCCESS) {
        Changed = false;
        LastWritten = Now();
        ForgetToldFailures(Told);
        return;
    }
    if (!final)
        RetryLater();
    TellSaveFailure(Told, KEEP_FILE_HOLDS, path, error, final);
}

void SaveKeepFile()
{
    SaveOrTell(false);
}

void SaveKeepFileAtShutdown()
{
    SaveOrTell(true);
}

void OnKeepTimer()
{
    CancelWait();
    SaveKeepFile();
}

void ReleaseKeeping()
{
    CancelWait();
    Kept = KeepModel();
    IgnoredKeys.clear();
    Changed = false;
    LastWritten = 0;
    ForgetToldFailures(Told);
}

const KeepModel &Keeping()
{
    return Kept;
}

KeepModel &EditKeeping()
{
    return Kept;
}

void KeepingChanged()
{
    IndexIgnored();
    ScheduleKeepSave();
}

void WriteKeepingSoon()
{
    if (Changed)
        ScheduleKeepSave();
}

const std::vector<std::string> &KeptWhispers(const char *player)
{
    const KeptPlayer *kept = FindKeptPlayer(Kept, player);
    return kept ? kept->Whispers : NO_WHISPERS;
}

KeepWhisperOutcome KeepWhisper(const char *player, const char *text)
{
    KeepWhisperOutcome outcome = AddKeptWhisper(Kept, player, text);
    if (outcome == WHISPER_KEPT)
        ScheduleKeepSave();
    return outcome;
}

void DropOldestKeptWhisper(const char *player)
{
    KeptPlayer *kept = FindKeptPlayer(Kept, player);
    if (!kept || kept->Whispers.empty())
        return;
    kept->Whispers.erase(kept->Whispers.begin());
    DropIfEmpty(player);
    ScheduleKeepSave();
}

void DropKeptWhispers(const char *player)
{
    KeptPlayer *kept = FindKeptPlayer(Kept, player);
    if (!kept || kept->Whispers.empty())
        return;
    kept->Whispers.clear();
    DropIfEmpty(player);
    ScheduleKeepSave();
}

uint32_t LastSeen(const char *player)
{
    const KeptPlayer *kept = FindKeptPlayer(Kept, player);
    return kept ? kept->LastSeen : 0;
}

void SetLastSeen(const char *player, uint32_t when, bool writeSoon)
{
    KeptPlayer *kept = KeptPlayerFor(Kept, player);
    if (!kept || kept->LastSeen == when)
        return;
    kept->LastSeen = when;
    Changed = true;
    if (writeSoon || when - LastWritten >= SEEN_WRITE_INTERVAL_S)
        ScheduleKeepSave();
}

bool IsIgnored(const char *player)
{
    return !IgnoredKeys.empty() && IgnoredKeys.count(NameKey(player)) != 0;
}

void SetIgnored(const char *player, bool ignored)
{
    KeptPlayer *kept = ignored ? KeptPlayerFor(Kept, player) : FindKeptPlayer(Kept, player);
    if (!kept || kept->Ignored == ignored)
        return;
    kept->Ignored = ignored;
    if (ignored)
        IgnoredKeys.insert(NameKey(player));
    else
        IgnoredKeys.erase(NameKey(player));
    DropIfEmpty(player);
    ScheduleKeepSave();
}

std::vector<std::string> IgnoredPlayers()
{
    std::vector<std::string> names;
    for (const KeptPlayer &player : Kept.Players)
        if (player.Ignored)
            names.push_back(player.Name);
    return names;
}

bool AlertWhenOnline(const char *player)
{
    const KeptPlayer *kept = FindKeptPlayer(Kept, player);
    return kept && kept->AlertWhenOnline;
}

void SetAlertWhenOnline(const char *player, bool alert)
{
    KeptPlayer *kept = alert ? KeptPlayerFor(Kept, player) : FindKeptPlayer(Kept, player);
    if (!kept || kept->AlertWhenOnline == alert)
        return;
    kept->AlertWhenOnline = alert;
    DropIfEmpty(player);
    ScheduleKeepSave();
}

bool SoundForNewWhispers()
{
    return Kept.SoundForNewWhispers;
}

void SetSoundForNewWhispers(bool on)
{
    if (Kept.SoundForNewWhispers == on)
        return;
    Kept.SoundForNewWhispers = on;
    ScheduleKeepSave();
}

const std::vector<KeptTransfer> &TransferHistory()
{
    return Kept.Transfers;
}

void AddTransferToHistory(const KeptTransfer &row)
{
    AddKeptTransfer(Kept, row);
    ScheduleKeepSave();
}
