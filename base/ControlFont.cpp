// The one font of the module's controls: found among the display's families at load, released at unload.
#include <windows.h>
#include <string.h>

#include "base/ControlFont.h"
#include "base/Dpi.h"

HFONT ControlFont;

namespace {

// The font's cell at 96 DPI; the display's scale makes it larger.
const int FONT_HEIGHT = 14;
const int FONT_WIDTH = 5;

struct FontSearch {
    int Dpi;
    HFONT Found;
};

} // namespace

static int CALLBACK TakeFirstArial(const LOGFONTA *reported, const TEXTMETRICA *, DWORD, LPARAM result)
{
    FontSearch *search = reinterpret_cast<FontSearch *>(result);
    LOGFONTA font = *reported;
    font.lfHeight = DpiScale(search->Dpi, FONT_HEIGHT);
    font.lfWidth = DpiScale(search->Dpi, FONT_WIDTH);
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfStrikeOut = FALSE;
    search->Found = CreateFontIndirectA(&font);
    return 0; // the first family is enough
}

static HFONT MakeControlFont(HDC dc)
{
    if (!dc)
        return nullptr;
    FontSearch search = {DpiOf(dc), nullptr};
    LOGFONTA wanted = {};
    wanted.lfCharSet = ANSI_CHARSET;
    strcpy(wanted.lfFaceName, "Arial");
    EnumFontFamiliesExA(dc, &wanted, TakeFirstArial, reinterpret_cast<LPARAM>(&search), 0);
    return search.Found;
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
