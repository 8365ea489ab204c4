// The sound for a whisper that arrives in an IM window the user is not looking at: the system's information
// sound, off until the settings dialog turns it on.
#pragma once

bool WhisperSoundOn();
void SetWhisperSound(bool on);
// Called after every change of the option, so that it reaches the disk soon; null for none.
void SetWhisperSoundChanged(void (*changed)());
// Plays the sound when the option is on.
void SoundForWhisper();
