// The one font of the module's controls: found among the display's families at load, released at unload.
#include <windows.h>
#include <string.h>

#include "base/ControlFont.h"

HFONT ControlFont;

static int CALLBACK TakeFirstArial(const LOGFONTA *reported, const TEXTMETRICA *, DWORD, LPARAM result)
{
    LOGFONTA font = *reported;
    font.lfHeight = 14;
    font.lfWidth = 5;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfStrikeOut = FALSE;
    *reinterpret_cast<HFONT *>(result) = CreateFontIndirectA(&font);
    return 0; // the first family is enough
}

static HFONT MakeControlFont(HDC dc)
{
    HFONT font = nullptr;
    if (!dc)
        return nullptr;
    LOGFONTA wanted = {};
    wanted.lfCharSet = ANSI_CHARSET;
    strcpy(wanted.lfFaceName, "Arial");
    EnumFontFamiliesExA(dc, &wanted, TakeFirstArial, reinterpret_cast<LPARAM>(&font), 0);
    return font;
}

void LoadControlFont(HDC dc)
{
    ControlFont = MakeControlFont(dc);
}

void ReleaseControlFont()
{
    if (ControlFont)
        DeleteObject(ControlFont);
    ControlFont = nullptr;
}
