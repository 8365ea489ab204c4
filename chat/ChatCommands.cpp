// The chat-buffer commands @who and @note. Placeholder until they are built: every typed line goes to the
// server untouched.
#include "chat/Chat.h"

void OnChatInput(char *, uint8_t *) {}
