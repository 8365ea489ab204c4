// The new-whisper sound and its option.
#include "im/WhisperSound.h"

#include <windows.h>

namespace {

bool SoundOn;
void (*SoundChanged)();

} // namespace

bool WhisperSoundOn()
{
    return SoundOn;
}

void SetWhisperSound(bool on)
{
    if (on == SoundOn)
        return;
    SoundOn = on;
    if (SoundChanged)
        SoundChanged();
}

void SetWhisperSoundChanged(void (*changed)())
{
    SoundChanged = changed;
}

// MessageBeep plays the sound the user's scheme gives the system's information notices, and returns at once.
void SoundForWhisper()
{
    if (SoundOn)
        MessageBeep(MB_ICONASTERISK);
}
