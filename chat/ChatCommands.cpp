// The chat-buffer commands @who and @note <name>, answered in the game client instead of reaching the server.
#include <stdlib.h>
#include <string.h>

#include "base/Module.h"
#include "chat/Chat.h"
#include "model/Model.h"
#include "model/Names.h"

namespace {

const char WHO_COMMAND[] = "@who";
const char NOTE_COMMAND[] = "@note ";
const size_t NOTE_COMMAND_LENGTH = sizeof NOTE_COMMAND - 1;

// "@note " in any case of its letters, with at least one character after the space.
bool IsNoteCommand(const char *line)
{
    if (strlen(line) <= NOTE_COMMAND_LENGTH)
        return false;
    char command[NOTE_COMMAND_LENGTH + 1];
    memcpy(command, line, NOTE_COMMAND_LENGTH);
    command[NOTE_COMMAND_LENGTH] = 0;
    return SameGameName(command, NOTE_COMMAND);
}

void AnswerWho()
{
    PrintToClient({"\n(* Tolvaris: Online Users\n"});
    bool anyone = false;
    for (ListNode<Group> *groupNode = Groups.Head; groupNode; groupNode = groupNode->Next) {
        if (!groupNode->Item->Enabled)
            continue;
        for (ListNode<Buddy> *node = groupNode->Item->Buddies.Head; node; node = node->Next)
            if (node->Item->Online) {
                PrintToClient({"\n(* ", node->Item->Name, "\n"});
                anyone = true;
            }
    }
    if (!anyone)
        PrintToClient({"\n(* No users online.\n"});
}

// name points into the host's buffer: it is changed there to the stored form with spaces.
void AnswerNote(char *name)
{
    FromGameForm(name);
    const Buddy *buddy = FindBuddy(name);
    if (!buddy)
        PrintToClient({"\n([TL] \"", name, "\" isn't a buddy!\n"});
    else if (!buddy->Note)
        PrintToClient({"\n([TL] No note has been set for ", buddy->Name, ".\n"});
    else
        PrintToClient({"\n([TL] ", buddy->Name, ": \"", buddy->Note, "\"\n"});
}

} // namespace

void OnChatInput(char *line, uint8_t *hide)
{
    if (SameGameName(line, WHO_COMMAND)) {
        AnswerWho();
        *hide = 1;
    } else if (IsNoteCommand(line)) {
        *hide = 1;
        AnswerNote(line + NOTE_COMMAND_LENGTH);
    }
}
