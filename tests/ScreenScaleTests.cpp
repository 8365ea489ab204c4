// Every module window at 96, 120 and 144 DPI: at 96 the pixels the layout gives, exactly; at any scale the same
// layout in proportion, every text shown whole and no control over another.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "BuddyListFixture.h"
#include "ImFixture.h"
#include "TransferFixture.h"
#include "harness/ScreenScale.h"
#include "res/resource.h"

using namespace harness;

namespace {

int Scale(int dpi, int value) { return MulDiv(value, dpi, 96); }

RECT PlaceIn(HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

std::string Described(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

void ExpectPlace(HWND control, int x, int y, int width, int height, const char *what)
{
    EXPECT_EQ(Described(PlaceIn(control)), Described({x, y, x + width, y + height})) << what;
}

// A fixed place given at 96 DPI: its edges in proportion.
void ExpectScaledPlace(int dpi, HWND control, int x, int y, int width, int height, const char *what)
{
    EXPECT_EQ(Described(PlaceIn(control)),
              Described({Scale(dpi, x), Scale(dpi, y), Scale(dpi, x + width), Scale(dpi, y + height)}))
        << what;
}

// The title fits the caption between the window's icon and its three buttons.
void ExpectTitleShown(HWND window)
{
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    const std::string title = WindowText(window);
    SIZE size = {};
    GetTextExtentPoint32A(dc, title.c_str(), static_cast<int>(title.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    DeleteObject(font);
    RECT outer = WindowRect(window);
    const int room = outer.right - outer.left - 2 * GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXSMICON) -
                     3 * GetSystemMetrics(SM_CXSIZE) - 8;
    EXPECT_LE(size.cx, room) << "\"" << title << "\"";
}

std::string DpiName(const testing::TestParamInfo<int> &info) { return std::to_string(info.param); }

class ImAtScale : public ims::ImTest, public testing::WithParamInterface<int> {};

TEST_P(ImAtScale, TheWindowAndItsFindDialogInProportion)
{
    const int dpi = GetParam();
    if (!RunHereAtDpi(dpi))
        return;
    ASSERT_NO_FATAL_FAILURE(Start(ims::IM_TEST_FLAGS, true, "Player|C"));
    HWND window = OpenIm("Player|Two", "Player Two - Player C");
    ASSERT_NE(window, nullptr);
    Received("Player|Two", "hello");
    Sent("Player|Two", "hi there");
    const ims::ImControls im = ims::ControlsOf(window);

    RECT outer = WindowRect(window);
    EXPECT_EQ(outer.right - outer.left, Scale(dpi, 300));
    EXPECT_EQ(outer.bottom - outer.top, Scale(dpi, 184));
    MINMAXINFO limits = {};
    SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, Scale(dpi, 300));
    EXPECT_EQ(limits.ptMinTrackSize.y, Scale(dpi, 184));

    SetWindowPos(window, nullptr, 0, 0, Scale(dpi, 420), Scale(dpi, 260), SWP_NOMOVE | SWP_NOZORDER);
    RECT client = ClientRect(window);
    const int w = client.right, h = client.bottom;
    ExpectPlace(im.History, Scale(dpi, 5), Scale(dpi, 39), w - Scale(dpi, 10), h - Scale(dpi, 84), "history");
    ExpectPlace(im.Input, Scale(dpi, 5), h - Scale(dpi, 40), w - Scale(dpi, 65), Scale(dpi, 35), "input");
    ExpectPlace(im.Send, w - Scale(dpi, 55), h - Scale(dpi, 40), Scale(dpi, 50), Scale(dpi, 35), "send");
    const HWND buttons[] = {im.AddBuddy, im.SendFile, im.ViewLog, im.JoinSummon};
    for (int i = 0; i < 4; ++i)
        ExpectScaledPlace(dpi, buttons[i], 5 + 35 * i, 5, 29, 29, "button");
    ExpectScaledPlace(dpi, im.LastSent, 147, 5, 200, 15, "last sent");
    ExpectScaledPlace(dpi, im.LastReceived, 147, 20, 200, 15, "last received");
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(im.History, WM_GETFONT, 0, 0));
    LOGFONTA shape = {};
    ASSERT_TRUE(GetObjectA(font, sizeof shape, &shape));
    EXPECT_EQ(shape.lfHeight, Scale(dpi, 14));
    EXPECT_EQ(shape.lfWidth, Scale(dpi, 5));

    // At its smallest, nothing is cut.
    SetWindowPos(window, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(LayoutFaults(window), "");
    ExpectTitleShown(window);

    SendMessageA(window, WM_COMMAND, 0, 0);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    ims::PressKey(im.Input, 'F');
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    HWND find = FindTopLevel("#32770", "Find");
    ASSERT_NE(find, nullptr);
    SetDlgItemTextA(find, IDC_FIND_STATUS, "Not found.");
    EXPECT_EQ(LayoutFaults(find), "");
}

INSTANTIATE_TEST_SUITE_P(Dpi, ImAtScale, testing::Values(96, 120, 144), DpiName);

class TransfersAtScale : public transfers::TransferTest, public testing::WithParamInterface<int> {};

TEST_P(TransfersAtScale, BothWindowsShowEveryTextWithTheFiguresBesideTheirLabels)
{
    using namespace transfers;
    const int dpi = GetParam();
    if (!RunHereAtDpi(dpi))
        return;
    ASSERT_NO_FATAL_FAILURE(Start());
    host.PutFile("match recording.dem", SeededBytes(4096, 3));
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("match recording.dem")), 0);
    LoopbackSocket sender;
    ASSERT_NE(AcceptOfferInModule("Bob", sender.Bind(false), "holiday photos.zip", host.PathOf("in.zip")), 0);

    const struct {
        const char *Title;
        int At;
    } windows[] = {{"Sending to Bob", 275}, {"Downloading from Bob", 250}};
    for (const auto &shown : windows) {
        SCOPED_TRACE(shown.Title);
        HWND window = FindTransferWindow(shown.Title).Window;
        ASSERT_NE(window, nullptr);
        RECT outer = WindowRect(window);
        EXPECT_EQ(outer.left, Scale(dpi, shown.At));
        EXPECT_EQ(outer.top, Scale(dpi, shown.At));
        SetDlgItemTextA(window, IDC_SPEED, "4294967295 bytes/sec");
        SetDlgItemTextA(window, IDC_FSIZE, "4294967295");
        SetDlgItemTextA(window, IDC_BYTES, "4294967295");
        EXPECT_EQ(LayoutFaults(window), "");
        ExpectTitleShown(window);
        // The template sets the figure a dialog unit above its label: a pixel at 96 DPI, level at any other.
        const LONG label = PlaceIn(GetDlgItem(window, IDC_BYTES_LABEL)).top;
        const LONG figure = PlaceIn(GetDlgItem(window, IDC_BYTES)).top;
        EXPECT_EQ(figure, dpi == 96 ? label - 1 : label);
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, TransfersAtScale, testing::Values(96, 120, 144), DpiName);

class BuddyDialogsAtScale : public ModuleTest, public testing::WithParamInterface<int> {};

TEST_P(BuddyDialogsAtScale, AddBuddyAddGroupAndNoteShowEveryText)
{
    using namespace buddies;
    if (!RunHereAtDpi(GetParam()))
        return;
    ASSERT_NO_FATAL_FAILURE(OpenList(host, {{"Friends", {{"Ann"}, {"Bob"}}}}));
    SendMessageA(ListButton("+Buddy"), BM_CLICK, 0, 0);
    HWND addBuddy = VisibleDialog("Add Buddy");
    ASSERT_NE(addBuddy, nullptr);
    EXPECT_EQ(LayoutFaults(addBuddy), "");
    SendMessageA(addBuddy, WM_COMMAND, IDCANCEL, 0);
    SendMessageA(ListButton("+Group"), BM_CLICK, 0, 0);
    HWND addGroup = VisibleDialog("Add Group");
    ASSERT_NE(addGroup, nullptr);
    EXPECT_EQ(LayoutFaults(addGroup), "");
    SendMessageA(addGroup, WM_COMMAND, IDCANCEL, 0);
    HWND note = OpenNoteByMenu("Ann");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(LayoutFaults(note), "");
}

INSTANTIATE_TEST_SUITE_P(Dpi, BuddyDialogsAtScale, testing::Values(96, 120, 144), DpiName);

class BuddyListAtScale : public ModuleTest, public testing::WithParamInterface<int> {
protected:
    // The list's controls where the layout puts them for its client area at dpi.
    void ExpectLayout(int dpi)
    {
        using namespace buddies;
        RECT client = ClientRect(ListWindow());
        const int w = client.right, h = client.bottom;
        const int half = (w - Scale(dpi, 12)) >> 1;
        ExpectPlace(FindChild(ListWindow(), "Edit"), Scale(dpi, 5), Scale(dpi, 5), w - Scale(dpi, 10), Scale(dpi, 20),
                    "filter box");
        ExpectPlace(ListTree(), Scale(dpi, 5), Scale(dpi, 29), w - Scale(dpi, 10), h - Scale(dpi, 56) - Scale(dpi, 24),
                    "tree");
        ExpectPlace(ListButton("+Buddy"), Scale(dpi, 5), h - Scale(dpi, 46), half, Scale(dpi, 18), "+Buddy");
        ExpectPlace(ListButton("+Group"), half + Scale(dpi, 6), h - Scale(dpi, 46), half, Scale(dpi, 18), "+Group");
        ExpectPlace(ListButton("Settings"), Scale(dpi, 5), h - Scale(dpi, 23), w - Scale(dpi, 10), Scale(dpi, 18),
                    "Settings");
    }
};

TEST_P(BuddyListAtScale, FirstStartInProportionWithEveryTextShown)
{
    using namespace buddies;
    const int dpi = GetParam();
    if (!RunHereAtDpi(dpi))
        return;
    ASSERT_TRUE(host.Load());
    host.Beckon();
    HWND list = ListWindow();
    ASSERT_NE(list, nullptr);
    // The first start's place, its size the minimum at this scale.
    EXPECT_EQ(Described(WindowRect(list)), Described({250, 250, 250 + Scale(dpi, 150), 250 + Scale(dpi, 230)}));
    MINMAXINFO limits = {};
    SendMessageA(list, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, Scale(dpi, 150));
    EXPECT_EQ(limits.ptMinTrackSize.y, Scale(dpi, 230));
    ExpectLayout(dpi);
    EXPECT_EQ(LayoutFaults(list), "");
    ExpectTitleShown(list);
    LOGFONTA shape = {};
    ASSERT_TRUE(GetObjectA(reinterpret_cast<HFONT>(SendMessageA(ListTree(), WM_GETFONT, 0, 0)), sizeof shape, &shape));
    EXPECT_EQ(shape.lfHeight, Scale(dpi, 14));

    SetWindowPos(list, nullptr, 0, 0, Scale(dpi, 300), Scale(dpi, 420), SWP_NOMOVE | SWP_NOZORDER);
    ExpectLayout(dpi);
    EXPECT_EQ(LayoutFaults(list), "");
}

// A saved place is kept in screen pixels as it was, but never smaller than the minimum at this scale.
TEST_P(BuddyListAtScale, ASavedPlaceKeptButNeverBelowTheMinimum)
{
    using namespace buddies;
    const int dpi = GetParam();
    if (!RunHereAtDpi(dpi))
        return;
    const struct {
        RECT Saved;
        RECT Shown;
    } places[] = {{{20, 30, 200, 340}, {20, 30, 20 + std::max(180, Scale(dpi, 150)), 30 + std::max(310, Scale(dpi, 230))}},
                  {{20, 30, 420, 630}, {20, 30, 420, 630}}};
    for (const auto &place : places) {
        SCOPED_TRACE(Described(place.Saved));
        DataFixture fixture;
        fixture.Groups = {{"Friends", {{"Ann"}}}};
        fixture.Rect = &place.Saved;
        PutDataFile(host, fixture);
        ASSERT_TRUE(host.Load());
        host.Beckon();
        ASSERT_NE(ListWindow(), nullptr);
        EXPECT_EQ(Described(WindowRect(ListWindow())), Described(place.Shown));
        host.Unload();
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, BuddyListAtScale, testing::Values(96, 120, 144), DpiName);

} // namespace
