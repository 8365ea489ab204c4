// What the IM session code needs from the window code: making a session's window with all its controls.
#pragma once

#include "im/Im.h"

// Creates the hidden top-level window and its controls, subclasses the two edit boxes and fills the session's
// window fields. False, with nothing left behind, when the window cannot be created.
bool CreateImWindow(ImSession *session, const char *title);
