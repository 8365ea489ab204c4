// How a window finds its record: the record's address in the window's user data, tied from the creation
// parameter at the first message that carries it and untied when the window goes.
#pragma once

#include <windows.h>

// The record tied to window, or null (none yet, or untied).
template <typename Record> Record *RecordOf(HWND window)
{
    return window ? reinterpret_cast<Record *>(GetWindowLongPtrA(window, GWLP_USERDATA)) : nullptr;
}

inline void TieRecord(HWND window, void *record)
{
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
}

inline void UntieRecord(HWND window)
{
    if (window && IsWindow(window))
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
}

// For the top of a window procedure: ties the record given as CreateWindowEx's last parameter at WM_NCCREATE,
// before any handler runs, and gives the window's record for every message, null before the tie.
template <typename Record> Record *TiedRecord(HWND window, UINT message, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        TieRecord(window, reinterpret_cast<CREATESTRUCTA *>(lParam)->lpCreateParams);
    return RecordOf<Record>(window);
}

// The same for the top of a dialog procedure, with CreateDialogParam's parameter, which comes at WM_INITDIALOG.
template <typename Record> Record *TiedDialogRecord(HWND dialog, UINT message, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        TieRecord(dialog, reinterpret_cast<void *>(lParam));
    return RecordOf<Record>(dialog);
}
