// What the buddy tree shows of the keeping file: the grey icon of an ignored buddy and an offline buddy's last
// seen time.
#include "buddylist/IgnoredAndSeen.h"

#include "buddylist/TreeView.h"
#include "im/Im.h"
#include "im/LogName.h"
#include "model/Keeping.h"
#include "model/Model.h"

namespace {

// Luminance, then halfway to white: the icon stays recognisable but reads as switched off.
DWORD Greyed(DWORD pixel)
{
    const DWORD blue = pixel & 0xFF, green = (pixel >> 8) & 0xFF, red = (pixel >> 16) & 0xFF;
    const DWORD grey = 128 + (red * 30 + green * 59 + blue * 11) / 200;
    return (pixel & 0xFF000000) | grey << 16 | grey << 8 | grey;
}

} // namespace

void AddIgnoredImage(HIMAGELIST images)
{
    int width = 0, height = 0;
    if (!images || ImageList_GetImageCount(images) != IMAGE_IGNORED || !ImageList_GetIconSize(images, &width, &height))
        return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        ImageList_Draw(images, IMAGE_OFFLINE, dc, 0, 0, ILD_NORMAL);
        GdiFlush();
        DWORD *pixels = static_cast<DWORD *>(bits);
        for (int i = 0; i < width * height; ++i)
            pixels[i] = Greyed(pixels[i]);
        SelectObject(dc, old);
        DeleteDC(dc);
        ImageList_Add(images, bitmap, nullptr);
    }
    DeleteObject(bitmap);
}

std::string LastSeenTip(const Buddy *buddy)
{
    if (buddy->Online)
        return std::string();
    const uint32_t seen = LastSeen(buddy->Name);
    if (!seen)
        return std::string();
    char text[48];
    FormatLastSeen(LocalTimeAt(seen), text, sizeof text);
    return text;
}
