// The check tools/wine-prefix.sh runs once it has set up a prefix's fonts: the dialogs' "MS Sans Serif" with
// the real font's metrics (a stand-in is wider and clips the labels) and Marlett for the caption buttons.
// Prints what it found; exits 1 when either font is not there as it should be.
#include <windows.h>
#include <stdio.h>
#include <string.h>

struct FaceMetrics {
    char Face[LF_FACESIZE];
    LONG Height;
    LONG AverageWidth;
};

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
    FaceMetrics dialog = Measure("MS Sans Serif", 8);
    FaceMetrics captions = Measure("Marlett", 8);
    bool good = strcmp(dialog.Face, "MS Sans Serif") == 0 && dialog.Height == 13 && dialog.AverageWidth == 5 &&
                strcmp(captions.Face, "Marlett") == 0;
    printf("prefix fonts: MS Sans Serif 8 pt drawn as \"%s\", %ld high, %ld wide on average (13 and 5 wanted); "
           "Marlett as \"%s\"%s\n",
           dialog.Face, dialog.Height, dialog.AverageWidth, captions.Face, good ? "" : ": WRONG");
    return good ? 0 : 1;
}
