// Prints how long the buddy list takes with 1,000, 6,554, 10,000 and 65,536 buddies (the data file's limit) in ten
// groups: loading the data file, opening (up to the first paint) and closing the list, an online reply that changes
// a buddy's status in a collapsed and in an expanded group, a drag from one large group onto another, collapsed,
// and with that group expanded a buddy added, a drag onto it, a group added and the filter box typed into and
// emptied, each up to its repaint. Each figure is the median of a
// few runs, each on a fresh module copy; the ratio columns are the 10,000 figure over the 1,000 one and the 65,536
// figure over the 6,554 one (ten times the buddies each). Baselines beside them: a load with a data file of no
// groups (the module's own start without the buddies), and a bare tree view of as many items filled and destroyed
// without the module, which is what the control itself costs for opening and closing. Run by
// tests/benchmarks/tree.sh.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "benchmarks/Stopwatch.h"
#include "harness/Harness.h"
#include "res/resource.h"

using namespace buddies;

namespace {

const int GROUPS = 10;
const int RUNS = 5;
const int SIZES[] = {1000, 6554, 10000, 65536};
const int SIZE_COUNT = sizeof SIZES / sizeof SIZES[0];

template <typename Action> double Milliseconds(Action action)
{
    double start = SecondsNow();
    action();
    return (SecondsNow() - start) * 1000.0;
}

// The buddies of group g when the buddies are shared out over the groups, the first groups taking one more.
int GroupSize(int buddies, int g)
{
    return buddies / GROUPS + (g < buddies % GROUPS ? 1 : 0);
}

// Group 0 collapsed and first in the tree, the other groups expanded; buddies named so that none sorts before
// another group's.
DataFixture People(int buddies)
{
    // Tall enough for both ends of the drag to show without scrolling.
    static const RECT rect = {20, 20, 320, 700};
    DataFixture fixture;
    fixture.Rect = &rect;
    for (int g = 0; g < GROUPS; ++g) {
        GroupRow group;
        group.Name = "Group " + std::to_string(g);
        group.Expanded = g != 0;
        int size = GroupSize(buddies, g);
        for (int b = 0; b < size; ++b) {
            // Filled out of order, as a list grown over time is.
            int n = static_cast<int>((static_cast<long long>(b) * 7919) % size);
            group.Buddies.push_back({"Player " + std::to_string(g) + "-" + std::to_string(n)});
        }
        fixture.Groups.push_back(group);
    }
    return fixture;
}

struct Figures {
    double Load = 0, Open = 0, Reply = 0, ExpandedReply = 0, Drag = 0, Close = 0;
    // With Group 0 expanded as well: a buddy added to it, one dragged onto it, a group added, and the filter box
    // typed into and emptied.
    double AddBuddy = 0, ExpandedDrag = 0, AddGroup = 0;
    double FilterFirst = 0, FilterSecond = 0, FilterLast = 0, FilterCleared = 0;
    double LoadWithoutBuddies = 0; // the same load with a data file of no groups: what the file adds is the rest
    // A bare tree view of the same items, made and destroyed without the module: what the control itself costs.
    double BareFill = 0, BareDestroy = 0;
};

LRESULT CALLBACK BareWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

HTREEITEM BareInsert(HWND tree, HTREEITEM parent, const char *text)
{
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_CHILDREN;
    insert.item.state = insert.item.stateMask = TVIS_BOLD;
    insert.item.pszText = const_cast<char *>(text);
    insert.item.cChildren = parent == TVI_ROOT ? 1 : 0;
    return TreeView_InsertItem(tree, &insert);
}

// The list's tree as cheaply as the control allows: a window of the list's size and a tree of its styles, the
// groups made first and each group's buddies in their sorted order at the end, drawn once at the end; then
// destroyed with its window.
void TimeBareTree(int buddies, Figures &figures)
{
    static ATOM windowClass = [] {
        WNDCLASSA type = {};
        type.lpfnWndProc = BareWindowProc;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = "TreeBenchBare";
        return RegisterClassA(&type);
    }();
    (void)windowClass;
    DataFixture people = People(buddies);
    std::vector<std::vector<std::string>> names(GROUPS);
    for (int g = 0; g < GROUPS; ++g) {
        for (const BuddyRow &buddy : people.Groups[g].Buddies)
            names[g].push_back(buddy.Name);
        std::sort(names[g].begin(), names[g].end());
    }
    HWND window = CreateWindowExA(0, "TreeBenchBare", "bare", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 680,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                    TVS_EDITLABELS | TVS_INFOTIP,
                                5, 5, 280, 600, window, nullptr, GetModuleHandleA(nullptr), nullptr);
    figures.BareFill = Milliseconds([&] {
        SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
        std::vector<HTREEITEM> groups;
        for (int g = 0; g < GROUPS; ++g)
            groups.push_back(BareInsert(tree, TVI_ROOT, people.Groups[g].Name.c_str()));
        for (int g = 0; g < GROUPS; ++g) {
            for (const std::string &name : names[g])
                BareInsert(tree, groups[g], name.c_str());
            if (people.Groups[g].Expanded)
                TreeView_Expand(tree, groups[g], TVE_EXPAND);
        }
        SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
        UpdateWindow(window);
    });
    figures.BareDestroy = Milliseconds([&] { DestroyWindow(window); });
}

double LoadWithoutBuddies()
{
    harness::TestHost host;
    PutDataFile(host, DataFixture());
    return Milliseconds([&] { host.Load(); });
}

// The player named by the last online check the module sent since from, "" when it sent none.
std::string LastChecked(harness::TestHost &host, size_t from)
{
    std::string awaited;
    for (size_t i = from; i < host.Sent().size(); ++i) {
        std::string name = CheckedName(host.Sent()[i].Bytes);
        if (!name.empty())
            awaited = name;
    }
    return awaited;
}

// A reply that the awaited buddy is online, timed; the label of the group item then counts that many online.
bool TimeReply(harness::TestHost &host, HWND tree, size_t from, int online, double &figure)
{
    std::string awaited = LastChecked(host, from);
    if (awaited.empty()) {
        fprintf(stderr, "the module sent no online check\n");
        return false;
    }
    figure = Milliseconds([&] {
        host.OnlineReply(awaited, true);
        UpdateWindow(GetParent(tree));
    });
    // The first group in the list is the one asked about first.
    std::string label = harness::ReadTreeItem(tree, TreeView_GetRoot(tree)).Text;
    if (label.find("(" + std::to_string(online) + "/") == std::string::npos) {
        fprintf(stderr, "the reply about %s changed no status: %s\n", awaited.c_str(), label.c_str());
        return false;
    }
    return true;
}

// The label of the first root item, Group 0's while it stays first.
std::string FirstLabel(HWND tree)
{
    return harness::ReadTreeItem(tree, TreeView_GetRoot(tree)).Text;
}

// Group 0 is expanded: a buddy added to it through the host, the first buddy shown of Group 1 dragged onto it, a
// group added with the Add Group dialog (only its OK timed), and the filter typed into one key at a time and
// emptied with Esc. Each figure runs up to the repaint.
bool TimeExpandedChanges(harness::TestHost &host, int buddies, Figures &figures)
{
    HWND list = ListWindow();
    HWND tree = ListTree();
    const int group0 = GroupSize(buddies, 0) + 1; // after the first drag
    figures.AddBuddy = Milliseconds([&] {
        host.Command(CMD_ADD_BUDDY, "Newcomer");
        UpdateWindow(list);
    });
    if (FirstLabel(tree).find("/" + std::to_string(group0 + 1) + ")") == std::string::npos) {
        fprintf(stderr, "the buddy was not added: %s\n", FirstLabel(tree).c_str());
        return false;
    }

    // Onto the last buddy of Group 0, which lights up its group, from the first buddy of Group 1 two lines
    // below it: both in view at once, however long the groups are.
    HTREEITEM source = TreeView_GetChild(tree, TreeView_GetNextSibling(tree, TreeView_GetRoot(tree)));
    HTREEITEM target = TreeView_GetChild(tree, TreeView_GetRoot(tree));
    for (HTREEITEM next = target; next; next = TreeView_GetNextSibling(tree, next))
        target = next;
    if (!source || !target)
        return false;
    TreeView_EnsureVisible(tree, source);
    TreeView_EnsureVisible(tree, target);
    POINT from = harness::TreeItemPoint(tree, source);
    POINT to = harness::TreeItemPoint(tree, target);
    harness::TreeStartDrag(tree, from, {from.x, from.y + 30});
    figures.ExpandedDrag = Milliseconds([&] {
        harness::TreeMouseMove(tree, to);
        harness::TreeButtonUp(tree, to);
        UpdateWindow(list);
    });
    if (FirstLabel(tree).find("/" + std::to_string(group0 + 2) + ")") == std::string::npos) {
        fprintf(stderr, "the drag onto the expanded group moved nothing: %s\n", FirstLabel(tree).c_str());
        return false;
    }

    SendMessageA(list, WM_COMMAND, IDM_ADD_GROUP, 0);
    HWND dialog = VisibleDialog("Add Group");
    if (!dialog)
        return false;
    SetDlgItemTextA(dialog, IDC_NAME, "Group 99");
    const size_t roots = harness::TreeItems(tree, true).size();
    figures.AddGroup = Milliseconds([&] {
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        UpdateWindow(list);
    });
    if (harness::TreeItems(tree, true).size() != roots + 1) {
        fprintf(stderr, "no group was added\n");
        return false;
    }

    HWND filter = harness::FindChild(list, "Edit");
    if (!filter)
        return false;
    // "7", then "7-" (Group 7 only), then "7-12" (a few of Group 7): from every buddy to a handful.
    auto type = [&](char c) {
        return Milliseconds([&] {
            SendMessageA(filter, WM_CHAR, static_cast<unsigned char>(c), 0);
            UpdateWindow(list);
        });
    };
    figures.FilterFirst = type('7');
    figures.FilterSecond = type('-');
    type('1');
    figures.FilterLast = type('2');
    // The tree shown: the filter's own, in front of the full one.
    std::vector<harness::TreeItem> matches = harness::TreeItems(ListTree());
    for (const harness::TreeItem &item : matches)
        if (item.Depth == 1 && item.Text.find("7-12") == std::string::npos) {
            fprintf(stderr, "the filter left %s\n", item.Text.c_str());
            return false;
        }
    figures.FilterCleared = Milliseconds([&] {
        SendMessageA(filter, WM_KEYDOWN, VK_ESCAPE, 0);
        UpdateWindow(list);
    });
    if (ListTree() != tree || harness::TreeItems(tree).size() < static_cast<size_t>(buddies)) {
        fprintf(stderr, "emptying the filter did not bring everyone back\n");
        return false;
    }
    return true;
}

bool RunOnce(int buddies, Figures &figures)
{
    figures.LoadWithoutBuddies = LoadWithoutBuddies();
    harness::TestHost host;
    PutDataFile(host, People(buddies));
    bool loaded = false;
    figures.Load = Milliseconds([&] { loaded = host.Load(); });
    if (!loaded)
        return false;
    // Up to the first paint, as the bare tree's fill is timed.
    figures.Open = Milliseconds([&] {
        host.Beckon();
        if (HWND list = ListWindow())
            UpdateWindow(list);
    });
    HWND tree = ListTree();
    HWND list = ListWindow();
    if (!tree)
        return false;

    // Switched on and connected, the module asks about the first buddy of the first group, which is collapsed;
    // the answer that it is online changes its status.
    host.Connect();
    host.Activate(true);
    if (!TimeReply(host, tree, 0, 1, figures.Reply))
        return false;

    // The first buddy shown of Group 1 onto the item of Group 0; each is brought into view as its point is taken.
    HTREEITEM target = TreeView_GetRoot(tree);
    HTREEITEM source = TreeView_GetChild(tree, TreeView_GetNextSibling(tree, target));
    if (!target || !source)
        return false;
    POINT to = harness::TreeItemPoint(tree, target);
    POINT from = harness::TreeItemPoint(tree, source);
    // Timed from the drag's start on: the press itself waits for the harness's timer to end the tree's own wait
    // for the mouse, which is not the module's time.
    harness::TreeStartDrag(tree, from, {from.x, from.y + 30});
    bool dragging = GetCapture() == tree;
    figures.Drag = Milliseconds([&] {
        harness::TreeMouseMove(tree, to);
        harness::TreeButtonUp(tree, to);
        UpdateWindow(list);
    });
    // The drag must have moved the buddy: Group 0 gained one.
    harness::TreeItem group0 = harness::ReadTreeItem(tree, target);
    if (group0.Text.find("/" + std::to_string(GroupSize(buddies, 0) + 1) + ")") == std::string::npos) {
        fprintf(stderr, "the drag did not move the buddy (%s): Group 0 reads %s; from %ld,%ld to %ld,%ld\n",
                dragging ? "dragging" : "no drag", group0.Text.c_str(), from.x, from.y, to.x, to.y);
        return false;
    }

    // Group 0 expanded as the user would, then the next check's answer: its buddy goes online among the
    // group's shown buddies, which are sorted again.
    TreeView_Expand(tree, target, TVE_EXPAND);
    size_t sentBefore = host.Sent().size();
    host.Advance(DEFAULT_NAME_DELAY_MS);
    if (!TimeReply(host, tree, sentBefore, 2, figures.ExpandedReply))
        return false;
    if (!TimeExpandedChanges(host, buddies, figures))
        return false;

    figures.Close = Milliseconds([&] { host.Beckon(); });
    if (ListWindow()) {
        fprintf(stderr, "the list did not close\n");
        return false;
    }
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Measure(int buddies, Figures &median)
{
    std::vector<Figures> runs;
    for (int run = 0; run < RUNS; ++run) {
        Figures figures;
        if (!RunOnce(buddies, figures))
            return false;
        TimeBareTree(buddies, figures);
        runs.push_back(figures);
    }
    for (double Figures::*field : {&Figures::Load, &Figures::Open, &Figures::Reply, &Figures::ExpandedReply,
                                   &Figures::Drag, &Figures::Close, &Figures::AddBuddy, &Figures::ExpandedDrag,
                                   &Figures::AddGroup, &Figures::FilterFirst, &Figures::FilterSecond,
                                   &Figures::FilterLast, &Figures::FilterCleared, &Figures::LoadWithoutBuddies,
                                   &Figures::BareFill, &Figures::BareDestroy}) {
        std::vector<double> values;
        for (const Figures &figures : runs)
            values.push_back(figures.*field);
        median.*field = Median(values);
    }
    return true;
}

// Says whether Wine waits for a window manager when the list closes (see tests/benchmarks/tree.sh).
const char *WindowMode()
{
    char value[8] = "";
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", "Managed", RRF_RT_REG_SZ, nullptr, value,
                     &size) == ERROR_SUCCESS &&
        (value[0] == 'N' || value[0] == 'n'))
        return "unmanaged windows (Wine's X11 driver Managed=N): closing waits for no window manager";
    return "managed windows: on a display without a window manager each close waits about 2 s for it";
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    Figures figures[SIZE_COUNT];
    for (int i = 0; i < SIZE_COUNT; ++i) {
        if (!Measure(SIZES[i], figures[i])) {
            fprintf(stderr, "the benchmark could not run its scenario with %d buddies\n", SIZES[i]);
            return 1;
        }
    }
    const struct {
        const char *Name;
        double Figures::*Field;
    } rows[] = {{"load with the data file (OnLoad)", &Figures::Load},
                {"open the buddy list", &Figures::Open},
                {"online reply, status change, collapsed", &Figures::Reply},
                {"online reply, status change, expanded", &Figures::ExpandedReply},
                {"drag between two large groups", &Figures::Drag},
                {"add a buddy, group expanded", &Figures::AddBuddy},
                {"drag onto an expanded group", &Figures::ExpandedDrag},
                {"add a group", &Figures::AddGroup},
                {"filter: type 7 (every buddy to 1 in 3)", &Figures::FilterFirst},
                {"filter: then - (7-: one group)", &Figures::FilterSecond},
                {"filter: then 2 (7-12: a handful)", &Figures::FilterLast},
                {"filter: Esc, everyone back", &Figures::FilterCleared},
                {"close the buddy list", &Figures::Close}};
    printf("%s\n", WindowMode());
    printf("%-40s %9s %9s %9s %9s %9s %9s\n", ("median of " + std::to_string(RUNS) + " runs, ms").c_str(), "1,000", "6,554", "10,000", "65,536", "10k/1k",
           "65k/6.5k");
    double worstSmall = 0, worstOpenClose = 0, worstChange = 0, worstKey = 0;
    for (const auto &row : rows) {
        double ratioSmall = figures[0].*row.Field > 0 ? figures[2].*row.Field / (figures[0].*row.Field) : 0;
        double ratioLarge = figures[1].*row.Field > 0 ? figures[3].*row.Field / (figures[1].*row.Field) : 0;
        worstSmall = std::max(worstSmall, ratioSmall);
        if (row.Field == &Figures::Open || row.Field == &Figures::Close)
            worstOpenClose = std::max(worstOpenClose, ratioLarge);
        if (row.Field == &Figures::AddBuddy || row.Field == &Figures::ExpandedDrag ||
            row.Field == &Figures::ExpandedReply || row.Field == &Figures::AddGroup)
            worstChange = std::max(worstChange, figures[3].*row.Field);
        if (row.Field == &Figures::FilterFirst || row.Field == &Figures::FilterSecond ||
            row.Field == &Figures::FilterLast || row.Field == &Figures::FilterCleared)
            worstKey = std::max(worstKey, figures[3].*row.Field);
        printf("%-40s %9.2f %9.2f %9.2f %9.2f %8.1fx %8.1fx\n", row.Name, figures[0].*row.Field,
               figures[1].*row.Field, figures[2].*row.Field, figures[3].*row.Field, ratioSmall, ratioLarge);
    }
    const struct {
        const char *Name;
        double Figures::*Field;
    } baselines[] = {{"baseline: the same load without buddies", &Figures::LoadWithoutBuddies},
                     {"baseline: a bare tree of as many, filled", &Figures::BareFill},
                     {"baseline: that bare tree destroyed", &Figures::BareDestroy}};
    for (const auto &row : baselines) {
        double ratioSmall = figures[0].*row.Field > 0 ? figures[2].*row.Field / (figures[0].*row.Field) : 0;
        double ratioLarge = figures[1].*row.Field > 0 ? figures[3].*row.Field / (figures[1].*row.Field) : 0;
        printf("%-40s %9.2f %9.2f %9.2f %9.2f %8.1fx %8.1fx\n", row.Name, figures[0].*row.Field,
               figures[1].*row.Field, figures[2].*row.Field, figures[3].*row.Field, ratioSmall, ratioLarge);
    }
    printf("largest growth 1,000 to 10,000: %.1fx (target: at most 12x)\n", worstSmall);
    printf("open and close, 6,554 to 65,536: largest %.1fx (target: at most 8x)\n", worstOpenClose);
    printf("65,536 buddies, group expanded: slowest add, move, status or new group %.1f ms (target: at most 100 ms)\n",
           worstChange);
    printf("65,536 buddies: slowest filter keystroke %.1f ms (target: at most 200 ms)\n", worstKey);
    return 0;
}
