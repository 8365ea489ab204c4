// Reading and saving a file of the module's folder whole, and telling the user when it cannot be saved: shared by
// data.oye and the keeping file, so that both fail alike.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

// Reads the file at path, opened with share (FILE_SHARE_* flags), up to limit bytes. False when it cannot be
// opened; complete is false when it is larger than limit or not all of it could be read (bytes then holds what
// was read).
bool ReadFileWhole(const char *path, DWORD share, DWORD limit, std::vector<uint8_t> &bytes, bool &complete);

// Writes size bytes under newPath, flushed, then moves that file over path. The cause of a failure, or
// ERROR_SUCCESS; a failed save leaves the old file as it was and no new one behind.
DWORD SaveFileWhole(const char *path, const char *newPath, const void *bytes, size_t size);

// The causes told for one file since its last save that worked: each is told once, so that a folder that stays
// unwritable does not bring a box with every change.
struct ToldSaveFailures {
    static const int CAUSES = 8;
    DWORD Causes[CAUSES];
    int Count;
};

// A box, caption "Problem": "Could not save your <what> to <path>: <the system's reason>. " and that the changes
// are kept while Parlaxa runs, or, when final (the last save, at unload), that they are lost. Told once per cause
// unless final.
void TellSaveFailure(ToldSaveFailures &told, const char *what, const char *path, DWORD error, bool final);
// After a save that worked: the next failure is told again.
void ForgetToldFailures(ToldSaveFailures &told);

// Copies a damaged file beside itself under the first free name of path + ".damaged", ".damaged2", ... (kept
// receives it, keptSize bytes at most); false when no copy could be made.
bool KeepDamagedFile(const char *path, char *kept, size_t keptSize);
