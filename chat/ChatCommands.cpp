// The chat-buffer commands @who and @note <name>, answered in the game client instead of reaching the server.
#include <stdlib.h>
#include <string.h>

#include "base/Module.h"
#include "chat/Chat.h"
#include "chat/ChatRules.h"
#include "model/Model.h"
#include "model/Names.h"

namespace {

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
    char *name = nullptr;
    switch (ReadChatCommand(line, &name)) {
    case CHAT_WHO:
        AnswerWho();
        *hide = 1;
        break;
    case CHAT_NOTE:
        *hide = 1;
        AnswerNote(name);
        break;
    case CHAT_NOT_A_COMMAND:
        break;
    }
}
