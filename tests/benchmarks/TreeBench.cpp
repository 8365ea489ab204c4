// Prints how long the buddy list takes with 1,000 and with 10,000 buddies in ten groups: loading the data file,
// opening the list, one online reply that changes a buddy's status, and a drag from one large group to another.
// Each figure is the median of a few runs, each on a fresh module copy; the last column is the 10,000 figure over
// the 1,000 one. A load with a data file of no groups is printed beside them as the baseline of the first row: the
// module's own start without the buddies. Run by tests/benchmarks/tree.sh.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "harness/Harness.h"

using namespace buddies;

namespace {

const int GROUPS = 10;
const int RUNS = 3;

double Seconds()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Action> double Milliseconds(Action action)
{
    double start = Seconds();
    action();
    return (Seconds() - start) * 1000.0;
}

// Group 0 collapsed and first in the tree, the other groups expanded; buddies named so that none sorts before
// another group's.
DataFixture People(int buddies)
{
    // Tall enough for both ends of the drag to show without scrolling.
    static const RECT rect = {20, 20, 320, 700};
    DataFixture fixture;
    fixture.Rect = &rect;
    int perGroup = buddies / GROUPS;
    for (int g = 0; g < GROUPS; ++g) {
        GroupRow group;
        group.Name = "Group " + std::to_string(g);
        group.Expanded = g != 0;
        for (int b = 0; b < perGroup; ++b) {
            // Filled out of order, as a list grown over time is.
            int n = (b * 7919) % perGroup;
            group.Buddies.push_back({"Player " + std::to_string(g) + "-" + std::to_string(n)});
        }
        fixture.Groups.push_back(group);
    }
    return fixture;
}

struct Figures {
    double Load = 0, Open = 0, Reply = 0, Drag = 0;
    double LoadWithoutBuddies = 0; // the same load with a data file of no groups: what the file adds is the rest
};

double LoadWithoutBuddies()
{
    harness::TestHost host;
    PutDataFile(host, DataFixture());
    return Milliseconds([&] { host.Load(); });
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
    figures.Open = Milliseconds([&] { host.Beckon(); });
    HWND tree = ListTree();
    if (!tree)
        return false;

    // Switched on and connected, the module asks about the first buddy of the first group; the answer that it
    // is online changes its status.
    host.Connect();
    host.Activate(true);
    std::string awaited;
    for (const std::string &sent : host.SentTexts())
        if (sent.rfind("onln ", 0) == 0)
            awaited = sent.substr(5, sent.size() - 6);
    if (awaited.empty()) {
        fprintf(stderr, "the module sent no online check\n");
        return false;
    }
    figures.Reply = Milliseconds([&] { host.OnlineReply(awaited, true); });
    // The first group in the list is the one asked about first; its label now counts one buddy online.
    std::string label = harness::ReadTreeItem(tree, TreeView_GetRoot(tree)).Text;
    if (label.find("(1/") == std::string::npos) {
        fprintf(stderr, "the reply about %s changed no status: %s\n", awaited.c_str(), label.c_str());
        return false;
    }

    // The first buddy shown of Group 1 onto the item of Group 0. The list opens scrolled to its last group;
    // Group 0 is brought into view first, and Group 1's first buddy is then in view too.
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
    });
    // The drag must have moved the buddy: Group 0 gained one.
    harness::TreeItem group0 = harness::ReadTreeItem(tree, target);
    bool moved = group0.Text.find("/" + std::to_string(buddies / GROUPS + 1) + ")") != std::string::npos;
    if (!moved)
        fprintf(stderr, "the drag did not move the buddy (%s): Group 0 reads %s; from %ld,%ld to %ld,%ld\n",
                dragging ? "dragging" : "no drag", group0.Text.c_str(), from.x, from.y, to.x, to.y);
    return moved;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Measure(int buddies, Figures &median)
{
    std::vector<double> load, open, reply, drag, bare;
    for (int run = 0; run < RUNS; ++run) {
        Figures figures;
        if (!RunOnce(buddies, figures))
            return false;
        load.push_back(figures.Load);
        open.push_back(figures.Open);
        reply.push_back(figures.Reply);
        drag.push_back(figures.Drag);
        bare.push_back(figures.LoadWithoutBuddies);
    }
    median = {Median(load), Median(open), Median(reply), Median(drag), Median(bare)};
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    Figures small, large;
    if (!Measure(1000, small) || !Measure(10000, large)) {
        fprintf(stderr, "the benchmark could not run its scenario\n");
        return 1;
    }
    const struct {
        const char *Name;
        double Figures::*Field;
    } rows[] = {{"load with the data file (OnLoad)", &Figures::Load},
                {"open the buddy list", &Figures::Open},
                {"one online reply that changes a status", &Figures::Reply},
                {"drag between two large groups (move, drop)", &Figures::Drag}};
    printf("%-42s %12s %12s %8s\n", "median of 3 runs, ms", "1,000", "10,000", "ratio");
    double worst = 0;
    for (const auto &row : rows) {
        double a = small.*row.Field, b = large.*row.Field;
        double ratio = a > 0 ? b / a : 0;
        worst = std::max(worst, ratio);
        printf("%-42s %12.2f %12.2f %7.1fx\n", row.Name, a, b, ratio);
    }
    printf("%-42s %12.2f %12.2f %8s\n", "baseline: the same load without buddies", small.LoadWithoutBuddies,
           large.LoadWithoutBuddies, "");
    printf("largest growth: %.1fx (target: at most 12x)\n", worst);
    return 0;
}
