// Fixtures of the buddy list tests: data files written before load, the list's window and tree read back, and the
// module's own functions found in its symbol table.
#include "BuddyListFixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>

#include "host/core/HostCore.h"
#include "model/Names.h"

namespace buddies {

// Appends to the groups the model already holds and clears nothing. Names aren't checked for
// duplicates, so a fixture can put two groups or buddies of the same name in the file.
void AddGroupRows(DataModel &model, const std::vector<GroupRow> &rows)
{
    for (const GroupRow &row : rows) {
        DataGroup group;
        group.Name = row.Name;
        group.Expanded = row.Expanded;
        group.Enabled = row.Enabled;
        for (const BuddyRow &buddy : row.Buddies)
            group.Buddies.push_back({buddy.Name, buddy.Note});
        model.Groups.push_back(group);
    }
}

// Starts from the default model and replaces just what the fixture sets, so a test names only what
// it cares about. It has to run before the module loads, as OpenList does.
void PutDataFile(harness::TestHost &host, const DataFixture &fixture)
{
    DataModel model = DefaultDataModel(host.Folder().c_str());
    // FlagsOn is applied last: a flag in both FlagsOff and FlagsOn ends up set, and a test that
    // wants SETTING_AUTO_ACTIVATE, taken out of the defaults here, gets it back by naming it in
    // FlagsOn.
    model.Flags = (SETTING_DEFAULTS & ~SETTING_AUTO_ACTIVATE & ~fixture.FlagsOff) | fixture.FlagsOn;
    // A null LogDirectory leaves both fields as DefaultDataModel set them.
    if (fixture.LogDirectory) {
        model.HasLogDirectory = true;
        model.LogDirectory = fixture.LogDirectory;
    }
    model.NameDelayMs = fixture.NameDelayMs;
    model.CycleDelayMs = fixture.CycleDelayMs;
    if (fixture.Rect) {
        model.Left = fixture.Rect->left;
        model.Top = fixture.Rect->top;
        model.Right = fixture.Rect->right;
        model.Bottom = fixture.Rect->bottom;
    }
    AddGroupRows(model, fixture.Groups);
    // Encoding takes the full-screen size of this machine, and ReadDataFile hands the decoder the
    // same two metrics. Keep the two calls in step, or a window rectangle may not come back as it
    // was put.
    std::vector<uint8_t> bytes =
        EncodeDataFile(model, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
    host.PutFile("data.oye", std::string(bytes.begin(), bytes.end()));
}

// Returns false for a file that isn't there, a header that couldn't be read, or a file the decoder
// reports as damaged. Use the model only after true.
bool ReadDataFile(harness::TestHost &host, DataModel &model)
{
    if (!host.HasFile("data.oye"))
        return false;
    std::string bytes = host.ReadFile("data.oye");
    DecodeReport report = DecodeDataFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                                         host.Folder().c_str(), GetSystemMetrics(SM_CXFULLSCREEN),
                                         GetSystemMetrics(SM_CYFULLSCREEN), model);
    return report.HeaderRead && !report.Damaged;
}

// Looked up afresh at each call, so it follows the list through closing, reopening and a module
// reload. It is null while there is no such window, which ReopenList relies on.
HWND ListWindow()
{
    return harness::FindTopLevel("Tolvaris", "Tolvaris");
}

HWND ListTree()
{
    HWND list = ListWindow();
    // The visible tree wins. IsWindowVisible also looks at the parents, so in a hidden list no
    // tree passes, and the plain search below still finds one.
    if (!list)
        return nullptr;
    // While the filter is on, the full tree stands hidden behind the one of the matches.
    for (HWND tree : harness::Children(list, WC_TREEVIEWA))
        if (IsWindowVisible(tree))
            return tree;
    return harness::FindChild(list, WC_TREEVIEWA);
}

HWND ListButton(const char *text)
{
    HWND list = ListWindow();
    return list ? harness::FindChild(list, "Button", text) : nullptr;
}

// "#32770" is the system's window class for dialog boxes. Hidden dialogs with the same title are
// passed over.
HWND VisibleDialog(const char *title)
{
    for (HWND dialog : harness::TopLevelWindows("#32770", title))
        if (IsWindowVisible(dialog))
            return dialog;
    return nullptr;
}

std::ostream &operator<<(std::ostream &out, const ShownItem &item)
{
    return out << std::string(item.Depth * 2, ' ') << '"' << item.Text << '"';
}

std::vector<ShownItem> ShownItems()
{
    std::vector<ShownItem> shown;
    for (const harness::TreeItem &item : harness::TreeItems(ListTree()))
        shown.push_back({item.Depth, item.Text});
    return shown;
}

std::vector<std::string> RootLabels()
{
    std::vector<std::string> labels;
    for (const harness::TreeItem &item : harness::TreeItems(ListTree()))
        if (item.Depth == 0)
            labels.push_back(item.Text);
    return labels;
}

// An empty result means either a group without buddies or no such group, so a test that expects
// emptiness should check the group by itself. Children are listed whether or not the group is
// expanded.
std::vector<std::string> BuddyLabels(const std::string &groupLabel)
{
    std::vector<std::string> labels;
    HWND tree = ListTree();
    // Searching at depth 0 keeps a buddy with the same label from being taken for the group.
    harness::TreeItem group = harness::FindTreeItem(tree, groupLabel, 0);
    if (!group.Handle)
        return labels;
    for (HTREEITEM child = TreeView_GetChild(tree, group.Handle); child; child = TreeView_GetNextSibling(tree, child))
        labels.push_back(harness::ReadTreeItem(tree, child, 1).Text);
    return labels;
}

// The item's parameter is the module's own Group record, not a copy. The pointer must not be kept
// past the group's deletion or a reload of the module.
Group *GroupOf(const std::string &groupLabel)
{
    harness::TreeItem item = harness::FindTreeItem(ListTree(), groupLabel, 0);
    return item.Handle ? reinterpret_cast<Group *>(item.Param) : nullptr;
}

// Walks the records behind the root items instead of comparing item labels, so the name must be
// the one stored in the record. The first match wins, and null means that no group in the tree
// shown holds it.
Buddy *BuddyNamed(const std::string &name)
{
    for (const harness::TreeItem &item : harness::TreeItems(ListTree())) {
        // Only root items carry a Group in their parameter; casting that of a deeper item would
        // read some other record as a Group.
        if (item.Depth != 0)
            continue;
        Group *group = reinterpret_cast<Group *>(item.Param);
        for (ListNode<Buddy> *node = group->Buddies.Head; node; node = node->Next)
            if (name == node->Item->Name)
                return node->Item;
    }
    return nullptr;
}

// Plays the whole drag: press and move, hover over the target, release. An assertion that fails
// here ends this function only, so callers that must stop need ASSERT_NO_FATAL_FAILURE.
void DragOnto(const std::string &buddy, const std::string &groupLabel)
{
    HWND tree = ListTree();
    POINT from = harness::TreeItemPoint(tree, harness::FindTreeItem(tree, buddy).Handle);
    harness::TreeStartDrag(tree, from, {from.x, from.y + 30});
    // The tree holds the mouse capture only if a drag has really begun; without this check the
    // release below would test nothing.
    ASSERT_EQ(GetCapture(), tree);
    POINT to = harness::TreeItemPoint(tree, harness::FindTreeItem(tree, groupLabel).Handle);
    harness::TreeMouseMove(tree, to);
    harness::TreeButtonUp(tree, to);
}

// Asked of the module that registered the list's class, through its ShownItemOf.
template <typename Record> HTREEITEM AskTreeItem(const char *symbol, const Record *record)
{
    HWND list = ListWindow();
    if (!list)
        return nullptr;
    // The class handle leads to the module that is loaded now, so the address is right after a
    // reload too.
    HMODULE module = reinterpret_cast<HMODULE>(GetClassLongPtrA(list, GCLP_HMODULE));
    // The cast is unchecked: the symbol must name a function that takes exactly this Record type,
    // which the two TreeItemOf overloads see to.
    auto shownItemOf = reinterpret_cast<HTREEITEM (*)(const Record *)>(ModuleFunction(module, symbol));
    EXPECT_NE(shownItemOf, nullptr) << symbol;
    return shownItemOf ? shownItemOf(record) : nullptr;
}

HTREEITEM TreeItemOf(const Group *group)
{
    // The compiler's mangled name: 11 is the length of ShownItemOf, and PK5Group means a pointer
    // to a const Group. Renaming the function or changing its parameter makes the lookup fail.
    return AskTreeItem("__Z11ShownItemOfPK5Group", group);
}

HTREEITEM TreeItemOf(const Buddy *buddy)
{
    return AskTreeItem("__Z11ShownItemOfPK5Buddy", buddy);
}

// Returns the player a sent line asks about, or an empty string for any other line. "onln
// Big|Pest\n" has 14 characters; less the prefix of 5 and the newline, the 8 of "Big|Pest" remain.
std::string CheckedName(const std::string &line)
{
    static const std::string prefix = "onln ";
    if (line.size() <= prefix.size() + 1 || line.compare(0, prefix.size(), prefix) != 0 || line.back() != '\n')
        return "";
    return line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

// Plays the server for the module's online checks: it answers each check sent since index from,
// then moves the clock to the next poll for more. It returns true as soon as stop accepts an
// answered name, and false when the poll timer is gone or due after the limit. The names in online
// are compared with those on the wire, so they need '|' in place of spaces.
bool AnswerChecks(harness::TestHost &host, size_t from, const std::vector<std::string> &online,
                  const std::function<bool(const std::string &answered)> &stop, uint64_t limitMs)
{
    size_t next = from;
    // The limit counts on the host's virtual clock, so a long one costs little real time.
    const uint64_t end = host.Clock().Now() + limitMs;
    for (;;) {
        // The size is read again on each pass because a reply can make the module send more.
        while (next < host.Sent().size()) {
            std::string name = CheckedName(host.Sent()[next++].Bytes);
            if (name.empty())
                continue;
            host.OnlineReply(name, std::find(online.begin(), online.end(), name) != online.end());
            if (stop(name))
                return true;
        }
        // Fetched anew each round, since advancing the clock fires the timer and may change or
        // remove it.
        const harness::VirtualTimer *timer = host.HostTimer(POLL_TIMER);
        if (!timer || timer->Due > end)
            return false;
        host.Advance(timer->Due - host.Clock().Now());
    }
}

// Takes names as the list stores them, with spaces, and turns them into game names for the
// replies: "Big Pest" is answered as "Big|Pest". Buddies not named are answered as offline if they
// are asked about on the way.
void SetOnline(harness::TestHost &host, const std::vector<std::string> &names)
{
    std::vector<std::string> gameNames;
    for (std::string name : names) {
        ASSERT_NE(BuddyNamed(name), nullptr) << name;
        std::replace(name.begin(), name.end(), ' ', '|');
        gameNames.push_back(name);
    }
    // Judged by the module's own records, so the wait ends when the module has taken in the
    // replies, not when they were merely sent.
    auto allOnline = [&](const std::string &) {
        for (const std::string &name : names)
            if (!BuddyNamed(name)->Online)
                return false;
        return true;
    };
    host.Connect();
    // Counted before activation, so that checks sent during Activate are answered as well.
    size_t first = host.Sent().size();
    host.Activate(true);
    if (names.empty())
        return;
    ASSERT_TRUE(AnswerChecks(host, first, gameNames, allOnline)) << "a buddy to bring online was never asked about";
}

void OpenList(harness::TestHost &host, const std::vector<GroupRow> &groups)
{
    DataFixture fixture;
    fixture.Groups = groups;
    PutDataFile(host, fixture);
    ASSERT_TRUE(host.Load());
    host.Beckon();
    ASSERT_NE(ListWindow(), nullptr);
}

// Beckon works as a toggle here: the first call closes the list, the second opens a new one.
// Window and item handles taken earlier are no longer valid.
void ReopenList(harness::TestHost &host)
{
    ASSERT_NE(ListWindow(), nullptr);
    host.Beckon();
    ASSERT_EQ(ListWindow(), nullptr);
    host.Beckon();
    ASSERT_NE(ListWindow(), nullptr);
}

// The COFF symbol table that the linker leaves in the unstripped copy of the module built beside the test program:
// each symbol's value is its offset in its section, and the copy's sections lie where the loaded module's do.
void *ModuleFunction(HMODULE module, const char *symbol)
{
    // If the file can't be opened the image stays empty, and the size check below returns null.
    std::ifstream file(ProgramFolder() + "Tolvaris.unstripped.dll", std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return nullptr;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image.data());
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(image.data() + dos->e_lfanew);
    const IMAGE_FILE_HEADER &header = nt->FileHeader;
    if (!header.PointerToSymbolTable)
        return nullptr;
    auto sections = IMAGE_FIRST_SECTION(nt);
    // A copy from another build would give addresses of other code.
    auto loaded = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(reinterpret_cast<const BYTE *>(module) +
                                                              reinterpret_cast<const IMAGE_DOS_HEADER *>(module)->e_lfanew);
    if (loaded->FileHeader.TimeDateStamp != header.TimeDateStamp ||
        loaded->OptionalHeader.SizeOfCode != nt->OptionalHeader.SizeOfCode ||
        loaded->OptionalHeader.AddressOfEntryPoint != nt->OptionalHeader.AddressOfEntryPoint)
        return nullptr;
    const char *symbols = image.data() + header.PointerToSymbolTable;
    // The string table follows directly after the last symbol record, so its place comes from the
    // symbol count.
    const char *strings = symbols + header.NumberOfSymbols * IMAGE_SIZEOF_SYMBOL;
    for (DWORD i = 0; i < header.NumberOfSymbols; ++i) {
        auto entry = reinterpret_cast<const IMAGE_SYMBOL *>(symbols + i * IMAGE_SIZEOF_SYMBOL);
        const char *shortName = reinterpret_cast<const char *>(entry->N.ShortName);
        // A name of up to 8 characters sits in the record itself, with no terminator when it fills
        // all 8, hence strnlen. For a longer one Short is 0 and Long is its offset in the string
        // table.
        std::string name = entry->N.Name.Short ? std::string(shortName, strnlen(shortName, 8))
                                               : std::string(strings + entry->N.Name.Long);
        // Section numbers start at 1; zero and negative ones mark symbols that have no section and
        // so no address. A value of 0x230 in a section at 0x1000 gives the module's base plus
        // 0x1230.
        if (name == symbol && entry->SectionNumber > 0 && entry->SectionNumber <= header.NumberOfSections)
            return reinterpret_cast<BYTE *>(module) + sections[entry->SectionNumber - 1].VirtualAddress + entry->Value;
        // Auxiliary records fill slots of the same table and must not be read as symbols: a symbol
        // at 10 with one of them moves i to 11, and the loop goes on at 12.
        i += entry->NumberOfAuxSymbols;
    }
    return nullptr;
}

bool ChooseFromMenu(const std::string &label, UINT command)
{
    HWND tree = ListTree();
    harness::TreeItem item = harness::FindTreeItem(tree, label);
    EXPECT_NE(item.Handle, nullptr) << label;
    if (!item.Handle)
        return false;
    // Must stand before the right click, because an open popup menu holds up the click until
    // something is chosen.
    harness::PopupMenuAnswerer menu(command);
    harness::TreeRightClick(tree, harness::TreeItemPoint(tree, item.Handle));
    return menu.Answered();
}

void DeleteBuddyByMenu(harness::TestHost &host, const std::string &name)
{
    // The answer is set up first, since the confirmation may come up while the menu command is
    // still being carried out.
    host.AnswerMessageBox(IDOK);
    EXPECT_TRUE(ChooseFromMenu(name, 40004));
}

void DeleteGroupByMenu(harness::TestHost &host, const std::string &label)
{
    host.AnswerMessageBox(IDYES);
    EXPECT_TRUE(ChooseFromMenu(label, 40024));
}

HWND OpenNoteByMenu(const std::string &name)
{
    // Dialogs open beforehand, hidden ones included, are remembered so that only a new one is
    // returned.
    std::vector<HWND> before = harness::TopLevelWindows("#32770");
    if (!ChooseFromMenu(name, 40026))
        return nullptr;
    for (HWND dialog : harness::TopLevelWindows("#32770"))
        if (IsWindowVisible(dialog) && std::find(before.begin(), before.end(), dialog) == before.end())
            return dialog;
    return nullptr;
}

} // namespace buddies

namespace buddies {

static Picture ReadBitmap(HDC source, int x, int y, int width, int height)
{
    Picture picture;
    picture.Width = width;
    picture.Height = height;
    picture.Pixels.resize(static_cast<size_t>(width) * height);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down, so pixel 0 is the top left. At 32
    // bits a pixel the rows have no padding, and one index can run through them all.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    // GDI may hold drawing calls back in a batch; without the flush the bits could be read before
    // the copy is done.
    GdiFlush();
    const uint32_t *read = static_cast<const uint32_t *>(bits);
    // The fourth byte of a pixel has no defined value, so it is masked off; otherwise equal
    // colours could compare as different. What is left is 0xRRGGBB.
    for (size_t i = 0; i < picture.Pixels.size(); ++i)
        picture.Pixels[i] = read[i] & 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return picture;
}

Picture CaptureWindow(HWND window)
{
    // RDW_UPDATENOW paints before the call returns, so the capture doesn't show an outdated
    // window.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASE);
    RECT rect = harness::WindowRect(window);
    HDC dc = GetWindowDC(window);
    Picture picture = ReadBitmap(dc, 0, 0, rect.right - rect.left, rect.bottom - rect.top);
    ReleaseDC(window, dc);
    return picture;
}

Picture DrawListImage(HIMAGELIST images, int index)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen's DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all = {0, 0, 16, 16};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(images, index, memory, 0, 0, ILD_NORMAL);
    Picture picture = ReadBitmap(memory, 0, 0, 16, 16);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// The rectangle bounds where the small picture's top left corner may lie, with right and bottom
// included: {5, 5, 5, 5} tries one position. Pixels must match exactly, so the background counts
// too, which DrawListImage makes white.
bool ContainsPicture(const Picture &big, const Picture &small, const RECT &corners)
{
    for (int y = std::max<int>(corners.top, 0); y <= corners.bottom && y + small.Height <= big.Height; ++y)
        for (int x = std::max<int>(corners.left, 0); x <= corners.right && x + small.Width <= big.Width; ++x) {
            bool same = true;
            for (int row = 0; same && row < small.Height; ++row)
                for (int column = 0; same && column < small.Width; ++column)
                    same = big.At(x + column, y + row) == small.At(column, row);
            if (same)
                return true;
        }
    return false;
}

static uint32_t Crc(const std::string &bytes)
{
    static uint32_t table[256];
    // Entry 0 is 0 even in a filled table, so entry 1 tells whether it has been filled.
    if (!table[1])
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

static void PutBig32(std::string &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers the type and the data. IEND thus has
// length 0 but still a checksum over its four letters.
static void PutChunk(std::string &out, const char *type, const std::string &data)
{
    PutBig32(out, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    PutBig32(out, Crc(typed));
}

bool SavePng(const Picture &picture, const std::string &path)
{
    std::string raw;
    for (int y = 0; y < picture.Height; ++y) {
        // Each row of a PNG begins with a filter byte; 0 means the pixels follow unchanged.
        raw += '\0';
        for (int x = 0; x < picture.Width; ++x) {
            uint32_t pixel = picture.At(x, y);
            raw += static_cast<char>(pixel >> 16);
            raw += static_cast<char>(pixel >> 8);
            raw += static_cast<char>(pixel);
        }
    }
    // A zlib stream of stored blocks, closed by the Adler-32 of the raw bytes.
    std::string zlib = "\x78\x01";
    // A stored block's length has 16 bits, hence the step: 100000 bytes become blocks of 65535 and
    // 34465, the second marked as last. The test for 0 gives an empty picture its one closing
    // block.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t length = std::min<size_t>(65535, raw.size() - at);
        zlib += static_cast<char>(at + length >= raw.size() ? 1 : 0);
        zlib += static_cast<char>(length & 0xFF);
        zlib += static_cast<char>(length >> 8);
        // The format wants the length again with its bits inverted, low byte first like the length
        // itself.
        zlib += static_cast<char>(~length & 0xFF);
        zlib += static_cast<char>((~length >> 8) & 0xFF);
        zlib += raw.substr(at, length);
        if (raw.empty())
            break;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(zlib, (b << 16) | a);

    std::string header;
    PutBig32(header, picture.Width);
    PutBig32(header, picture.Height);
    // 8 bits a channel, RGB colour, then zeros for compression, filter and interlace. The explicit
    // length of 5 keeps those zeros, at the first of which the literal would otherwise end.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", "");

    size_t slash = path.find_last_of("\\/");
    // Makes the last folder of the path only. The result is ignored because the folder may be
    // there already; if it is missing after all, opening the file fails and the function returns
    // false.
    if (slash != std::string::npos)
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    std::ofstream file(path, std::ios::binary);
    file.write(png.data(), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(file);
}

void RenameGroupByEdit(const std::string &label, const std::string &name)
{
    HWND tree = ListTree();
    // The tree opens its label editor only while it has the focus.
    SetFocus(tree);
    HWND edit = reinterpret_cast<HWND>(SendMessageA(tree, TVM_EDITLABELA, 0,
                                                    reinterpret_cast<LPARAM>(harness::FindTreeItem(tree, label).Handle)));
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, name.c_str());
    // Enter is sent to the edit control itself and commits the text. The tree then destroys the
    // control, so the handle is of no use afterwards.
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
}

} // namespace buddies
