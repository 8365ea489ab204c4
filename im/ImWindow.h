// What the IM session code needs from the window code: making a session's window with all its controls.
#pragma once

#include "im/Im.h"

// Characters the input line holds.
const int INPUT_LIMIT = 1024;

// Creates the hidden top-level window (topmost when asked) and its controls, subclasses the two edit boxes and
// fills the session's window fields. False, with nothing left behind, when the window cannot be created.
bool CreateImWindow(ImSession *session, const char *title, bool topmost);

// Ctrl+F: opens the window's Find dialog, or gives it the focus when it is open.
void OpenFind(ImSession *session);
// F3 (forward) and Shift+F3: selects the next match of the last text looked for, or opens Find when there is none.
void FindAgain(ImSession *session, bool forward);
