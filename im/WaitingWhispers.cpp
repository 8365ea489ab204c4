// What an IM window shows and does about whispers that wait for an offline buddy: keeping a failed one, the
// notices, and dropping them.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "base/Strings.h"
#include "im/Im.h"
#include "model/Keeping.h"
#include "model/Model.h"
#include "model/Names.h"

namespace {

// Joins an IM window's session to two stores: the texts it has sent that are still pending, and
// the whispers kept for a player. A confirmation takes a text out of the pending ones; a failure
// takes the oldest, tries to keep it if the player is a buddy, and puts the outcome in the window
// as a notice. Sessions are looked up by id or name and may be gone, which ends the work quietly.
const char NOT_A_BUDDY_NOTICE[] = "Not kept: whispers wait only for buddies.";

// The player's name as the user reads it; null when memory runs out.
char *ShownName(const char *player)
{
    char *name = CopyString(player);
    if (name)
        FromGameForm(name);
    return name;
}

void NoticeAboutPlayer(uint32_t id, const char *before, const char *player, const char *after)
{
    char *name = ShownName(player);
    if (!name)
        return;
    if (char *text = JoinStrings({before, name, after})) {
        AppendNotice(id, text);
        free(text);
    }
    free(name);
}

void NoticeKept(uint32_t id, const char *player)
{
    NoticeAboutPlayer(id, "Kept: it will be sent when ", player, " comes online.");
}

bool IsBuddy(const char *player)
{
    char *name = ShownName(player);
    // The lookup uses the converted name; when memory for it runs out, the player counts as no
    // buddy.
    bool buddy = name && FindBuddy(name);
    free(name);
    return buddy;
}

} // namespace

bool ConfirmWindowWhisper(const char *player, const char *text)
{
    ImSession *session = FindSessionById(FindImSession(player));
    return session && ConfirmPendingWhisper(&session->Pending, text);
}

void KeepFailedWhisper(uint32_t id, bool keptInFlight)
{
    ImSession *session = FindSessionById(id);
    if (!session)
        return;
    // Here only the notice is due: the pending texts stay untouched, since taking the oldest would
    // remove some other whisper.
    if (keptInFlight) {
        NoticeKept(id, session->Name);
        return;
    }
    // The text now belongs to this function, and each branch below falls through to the free at
    // the end.
    char *text = TakeOldestPendingWhisper(&session->Pending);
    if (!text)
        return;
    if (!IsBuddy(session->Name)) {
        // The flag limits this notice to one per session while it stays set; later failures are
        // dropped without a word.
        if (!session->ToldNotKept)
            AppendNotice(id, NOT_A_BUDDY_NOTICE);
        session->ToldNotKept = 1;
    } else if (KeepWhisper(session->Name, text) == WHISPER_KEPT) {
        NoticeKept(id, session->Name);
        ShowWaitingWhispers(session->Name);
    } else {
        char limit[64];
        // The longest result is 10 + 10 digits + 27 characters and the terminator, 48 of the 64
        // bytes.
        snprintf(limit, sizeof limit, "Not kept: %u whispers already wait for ",
                 static_cast<unsigned>(KEPT_WHISPERS_LIMIT));
        NoticeAboutPlayer(id, limit, session->Name, ".");
    }
    free(text);
}

void DropWaitingWhispers(ImSession *session)
{
    size_t count = KeptWhispers(session->Name).size();
    if (count == 0)
        return;
    char *name = ShownName(session->Name);
    if (!name)
        return;
    char number[16];
    snprintf(number, sizeof number, "%u", static_cast<unsigned>(count));
    char *question = JoinStrings({"Drop the ", number, count == 1 ? " whisper" : " whispers", " waiting for ", name,
                                  "?"});
    free(name);
    if (!question)
        return;
    // The box's modal loop may close the window: the session is looked up again after it.
    uint32_t id = session->Id;
    int answer = MessageBoxA(session->Window, question, "Confirm", MB_YESNO | MB_ICONQUESTION);
    free(question);
    // This replaces the old pointer, which may dangle by now; the id was saved before the box for
    // this lookup.
    session = FindSessionById(id);
    if (answer != IDYES || !session)
        return;
    DropKeptWhispers(session->Name);
    ShowWaitingWhispers(session->Name);
    AppendNotice(id, "Waiting whispers dropped.");
}
