// Ignoring a player from the IM window: the player's lines stop reaching the module and the game client.
#include <windows.h>
#include <stdlib.h>

#include "base/Strings.h"
#include "im/Im.h"
#include "model/Keeping.h"
#include "model/Names.h"

void ToggleIgnore(ImSession *session)
{
    const bool ignore = !IsIgnored(session->Name);
    SetIgnored(session->Name, ignore);
    char *name = CopyString(session->Name);
    if (!name)
        return;
    FromGameForm(name);
    char *text = ignore ? JoinStrings({"Ignoring ", name, ": nothing from them reaches you until you stop."})
                        : JoinStrings({"No longer ignoring ", name, "."});
    free(name);
    if (text)
        AppendNotice(session->Id, text);
    free(text);
    if (PlayerIgnoredChanged)
        PlayerIgnoredChanged(session->Name);
}
