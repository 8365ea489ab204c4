// The settings command of the buddy list. The settings dialog itself is not built yet: the toggle only closes
// a dialog that is open and otherwise opens nothing.
#include "buddylist/BuddyList.h"
#include "buddylist/Dialogs.h"

HWND SettingsDialog;

void ToggleSettingsDialog()
{
    if (SettingsDialog && IsWindow(SettingsDialog))
        DestroyWindow(SettingsDialog);
    SettingsDialog = nullptr;
}
