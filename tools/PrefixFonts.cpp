// The check tools/wine-prefix.sh runs once it has set up a prefix's fonts: the dialogs' "MS Sans Serif" with
// the real font's metrics (a stand-in is wider and clips the labels) and Marlett for the caption buttons.
// At 96 DPI the dialog font is 13 by 5 pixels exactly; at another screen scale (LogPixels) in proportion, within
// the pixel that rounding a scaled font's cell gives. Prints what it found; exits 1 when either font is not there
// as it should be.
#include <windows.h>
#include <stdio.h>
#include <string.h>

struct FaceMetrics {
    char Face[LF_FACESIZE];
    LONG Height;
    LONG AverageWidth;
};

// The cell of the real MS Sans Serif 8 pt at 96 DPI.
static const LONG DIALOG_FONT_HEIGHT = 13;
static const LONG DIALOG_FONT_WIDTH = 5;

static int ScreenDpi()
{
    HDC dc = CreateCompatibleDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    DeleteDC(dc);
    return dpi;
}

static bool Near(LONG found, LONG wanted, LONG slack)
{
    return found >= wanted - slack && found <= wanted + slack;
}

// A memory device context: the check needs no display.
static FaceMetrics Measure(const char *face, int points)
{
    FaceMetrics found = {};
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA wanted = {};
    wanted.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    wanted.lfCharSet = DEFAULT_CHARSET;
    strcpy(wanted.lfFaceName, face);
    HFONT font = CreateFontIndirectA(&wanted);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextFaceA(dc, sizeof found.Face, found.Face);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    found.Height = metrics.tmHeight;
    found.AverageWidth = metrics.tmAveCharWidth;
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return found;
}

int main()
{
    const int dpi = ScreenDpi();
    const LONG height = MulDiv(DIALOG_FONT_HEIGHT, dpi, 96);
    const LONG width = MulDiv(DIALOG_FONT_WIDTH, dpi, 96);
    const LONG slack = dpi == 96 ? 0 : 1;
    FaceMetrics dialog = Measure("MS Sans Serif", 8);
    FaceMetrics captions = Measure("Marlett", 8);
    bool good = strcmp(dialog.Face, "MS Sans Serif") == 0 && Near(dialog.Height, height, slack) &&
                Near(dialog.AverageWidth, width, slack) && strcmp(captions.Face, "Marlett") == 0;
    printf("prefix fonts at %d DPI: MS Sans Serif 8 pt drawn as \"%s\", %ld high, %ld wide on average (%ld and %ld "
           "wanted%s); Marlett as \"%s\"%s\n",
           dpi, dialog.Face, dialog.Height, dialog.AverageWidth, height, width, slack ? ", give or take a pixel" : "",
           captions.Face, good ? "" : ": WRONG");
    return good ? 0 : 1;
}
