// The bytes of data.oye: reading the three layouts into a plain model and writing the current one, free of Win32.
#include "model/DataCodec.h"

#include <string.h>

static const char CURRENT_MAGIC[] = "TLDATAFILE2";
static const char NOTELESS_MAGIC[] = "TLDATAFILE1";
static const size_t MAGIC_SIZE = 11;

const uint32_t GROUP_EXPANDED = 0x1;
const uint32_t GROUP_DISABLED = 0x2;

bool operator==(const DataBuddy &a, const DataBuddy &b)
{
    return a.Name == b.Name && a.Note == b.Note;
}

bool operator==(const DataGroup &a, const DataGroup &b)
{
    return a.Name == b.Name && a.Expanded == b.Expanded && a.Enabled == b.Enabled && a.Buddies == b.Buddies;
}

bool operator==(const DataModel &a, const DataModel &b)
{
    return a.Flags == b.Flags && a.NameDelayMs == b.NameDelayMs && a.CycleDelayMs == b.CycleDelayMs &&
           a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom && a.Groups == b.Groups &&
           a.HasLogDirectory == b.HasLogDirectory && a.LogDirectory == b.LogDirectory;
}

DataModel DefaultDataModel(const char *moduleFolder)
{
    DataModel model;
    model.HasLogDirectory = true;
    model.LogDirectory = moduleFolder;
    return model;
}

namespace {

// Reads forward through the bytes; every read checks what is left, so a damaged file ends the reading instead of
// running past its end.
struct Reader {
    const uint8_t *Bytes;
    size_t Size;
    size_t Position = 0;

    size_t Left() const { return Size - Position; }

    bool U16(uint16_t &value)
    {
        if (Left() < 2)
            return false;
        value = static_cast<uint16_t>(Bytes[Position] | Bytes[Position + 1] << 8);
        Position += 2;
        return true;
    }

    bool I16(int16_t &value)
    {
        uint16_t bits;
        if (!U16(bits))
            return false;
        value = static_cast<int16_t>(bits);
        return true;
    }

    bool U32(uint32_t &value)
    {
        if (Left() < 4)
            return false;
        const uint8_t *b = Bytes + Position;
        value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
                static_cast<uint32_t>(b[3]) << 24;
        Position += 4;
        return true;
    }

    void Skip(size_t count) { Position += count <= Left() ? count : Left(); }

    // A zero-terminated string of at most limit characters. False, with nothing consumed, when the data ends
    // before its zero byte or the string is longer than the limit.
    bool String(size_t limit, std::string &text)
    {
        size_t span = Left() < limit + 1 ? Left() : limit + 1;
        const void *zero = span ? memchr(Bytes + Position, 0, span) : nullptr;
        if (!zero)
            return false;
        size_t length = static_cast<const uint8_t *>(zero) - (Bytes + Position);
        text.assign(reinterpret_cast<const char *>(Bytes + Position), length);
        Position += length + 1;
        return true;
    }
};

struct Writer {
    std::vector<uint8_t> Bytes;

    void U16(uint16_t value)
    {
        Bytes.push_back(static_cast<uint8_t>(value));
        Bytes.push_back(static_cast<uint8_t>(value >> 8));
    }

    void U32(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            Bytes.push_back(static_cast<uint8_t>(value >> shift));
    }

    // Written as the low 16 bits, the way the file has always stored the window.
    void I16(int64_t value) { U16(static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF)); }

    // Never more than the reader takes back: a longer string would make the whole file unreadable after it.
    void String(const std::string &text, size_t limit)
    {
        const char *chars = text.c_str();
        Bytes.insert(Bytes.end(), chars, chars + strnlen(chars, limit));
        Bytes.push_back(0);
    }
};

} // namespace

static bool IsMagic(const uint8_t *bytes, const char *magic)
{
    for (size_t i = 0; i < MAGIC_SIZE; ++i) {
        uint8_t c = bytes[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<uint8_t>(c - 'a' + 'A');
        if (c != static_cast<uint8_t>(magic[i]))
            return false;
    }
    return true;
}

// A window corner off the full-screen area goes back to the default.
static int32_t OnScreen(int64_t coordinate, int limit, int32_t fallback)
{
    return coordinate > limit || coordinate < 0 ? fallback : static_cast<int32_t>(coordinate);
}

struct FullScreen {
    int Width, Height;
};

static void PlaceOnFullScreen(int32_t &left, int32_t &top, int32_t, void *context)
{
    const FullScreen *screen = static_cast<const FullScreen *>(context);
    left = OnScreen(left, screen->Width, DEFAULT_WINDOW_LEFT);
    top = OnScreen(top, screen->Height, DEFAULT_WINDOW_TOP);
}

// A window too small is widened, and its corner placed by the rule given.
static void ReadWindow(int16_t left, int16_t top, int16_t width, int16_t height, WindowPlacer placer,
                       DataModel &model)
{
    int32_t w = width < MIN_WINDOW_WIDTH ? MIN_WINDOW_WIDTH : width;
    int32_t h = height < MIN_WINDOW_HEIGHT ? MIN_WINDOW_HEIGHT : height;
    model.Left = left;
    model.Top = top;
    placer.Place(model.Left, model.Top, w, placer.Context);
    model.Right = model.Left + w;
    model.Bottom = model.Top + h;
}

static int16_t ReadNameDelay(int16_t stored)
{
    return stored == 0 ? STORED_ZERO_NAME_DELAY_MS : stored;
}

// In place of a log directory that is missing or could not be read: the module's folder without its backslash.
static void FallbackLogDirectory(const char *moduleFolder, DataModel &model)
{
    model.HasLogDirectory = true;
    model.LogDirectory = moduleFolder;
    if (!model.LogDirectory.empty() && model.LogDirectory.back() == '\\')
        model.LogDirectory.pop_back();
}

// What follows the last group or name. Nothing at all is the file of a save without a log directory; a string cut
// short or too long is damage. False when the fallback took its place.
static bool ReadLogDirectory(Reader &reader, const char *moduleFolder, DataModel &model, bool &damaged)
{
    if (reader.Left() > 0 && reader.String(LOG_DIRECTORY_LIMIT, model.LogDirectory)) {
        model.HasLogDirectory = true;
        return true;
    }
    if (reader.Left() > 0)
        damaged = true;
    FallbackLogDirectory(moduleFolder, model);
    return false;
}

// The current and the noteless layout; the reader stands after the magic.
static void ReadGrouped(Reader &reader, bool withNotes, const char *moduleFolder, WindowPlacer placer,
                        DataModel &model, DecodeReport &report)
{
    int16_t left, top, width, height, nameDelay;
    uint32_t flags, cycleDelay, groupCount;
    // The caller made sure the whole header is there: these reads cannot fail.
    reader.Skip(1);
    reader.I16(left);
    reader.I16(top);
    reader.I16(width);
    reader.I16(height);
    reader.U32(flags);
    reader.I16(nameDelay);
    reader.Skip(2);
    reader.U32(cycleDelay);
    reader.U32(groupCount);
    report.HeaderRead = true;
    ReadWindow(left, top, width, height, placer, model);
    model.Flags = flags & SETTING_ALL_BITS;
    model.NameDelayMs = ReadNameDelay(nameDelay);
    model.CycleDelayMs = cycleDelay;

    // Counts are not trusted: every group and buddy consumes bytes, so the loops end with the data, and no more
    // records are made than the limits allow.
    uint32_t buddies = 0;
    for (uint32_t g = 0; g < groupCount && !report.Damaged; ++g) {
        if (g == GROUP_COUNT_LIMIT) {
            report.Damaged = true;
            break;
        }
        DataGroup group;
        uint32_t groupFlags, buddyCount;
        if (!reader.String(DATA_STRING_LIMIT, group.Name) || !reader.U32(groupFlags) || !reader.U32(buddyCount)) {
            report.Damaged = true;
            break;
        }
        group.Expanded = (groupFlags & GROUP_EXPANDED) != 0;
        group.Enabled = (groupFlags & GROUP_DISABLED) == 0;
        for (uint32_t b = 0; b < buddyCount; ++b, ++buddies) {
            DataBuddy buddy;
            if (buddies == BUDDY_COUNT_LIMIT || !reader.String(DATA_STRING_LIMIT, buddy.Name) ||
                (withNotes && !reader.String(DATA_STRING_LIMIT, buddy.Note))) {
                report.Damaged = true;
                break;
            }
            group.Buddies.push_back(std::move(buddy));
        }
        model.Groups.push_back(std::move(group));
    }
    // After damage the reader stands somewhere inside a record: what follows is not a log directory.
    if (report.Damaged)
        FallbackLogDirectory(moduleFolder, model);
    else
        ReadLogDirectory(reader, moduleFolder, model, report.Damaged);
}

static void ReadOldest(Reader &reader, const char *moduleFolder, WindowPlacer placer,
                       DataModel &model, DecodeReport &report)
{
    int16_t left, top, width, height, nameDelay, nameCount;
    uint16_t flags;
    uint32_t cycleDelay;
    // The caller made sure the whole header is there: these reads cannot fail.
    reader.I16(left);
    reader.I16(top);
    reader.I16(width);
    reader.I16(height);
    reader.U16(flags);
    reader.I16(nameDelay);
    reader.U32(cycleDelay);
    reader.I16(nameCount);
    reader.Skip(2);
    report.HeaderRead = true;
    ReadWindow(left, top, width, height, placer, model);
    // AutoActivate comes from the byte after the log directory; ForceRequestsIntoIms and HideOfflineBuddies did
    // not exist yet.
    model.Flags = (flags & SETTING_OLDEST_BITS) | SETTING_FORCE_REQUESTS_INTO_IMS;
    model.NameDelayMs = ReadNameDelay(nameDelay);
    model.CycleDelayMs = cycleDelay;

    DataGroup group;
    group.Name = "Hoi Polloi";
    for (int16_t n = 0; n < nameCount; ++n) {
        DataBuddy buddy;
        if (!reader.String(OLDEST_NAME_LIMIT, buddy.Name)) {
            report.Damaged = true;
            break;
        }
        // An empty name is skipped but still counts.
        if (!buddy.Name.empty())
            group.Buddies.push_back(std::move(buddy));
    }
    model.Groups.push_back(std::move(group));

    if (report.Damaged) {
        FallbackLogDirectory(moduleFolder, model);
        return;
    }
    if (ReadLogDirectory(reader, moduleFolder, model, report.Damaged)) {
        if (reader.Left() == 0)
            report.Damaged = true;
        else if (reader.Bytes[reader.Position] != 0)
            model.Flags |= SETTING_AUTO_ACTIVATE;
    }
}

DecodeReport DecodeDataFile(const uint8_t *bytes, size_t size, const char *moduleFolder, int screenWidth,
                            int screenHeight, DataModel &model)
{
    FullScreen screen = {screenWidth, screenHeight};
    return DecodeDataFile(bytes, size, moduleFolder, WindowPlacer{PlaceOnFullScreen, &screen}, model);
}

DecodeReport DecodeDataFile(const uint8_t *bytes, size_t size, const char *moduleFolder, WindowPlacer placer,
                            DataModel &model)
{
    DecodeReport report;
    model = DefaultDataModel(moduleFolder);
    Reader reader{bytes, size};
    if (size >= MAGIC_SIZE && (IsMagic(bytes, CURRENT_MAGIC) || IsMagic(bytes, NOTELESS_MAGIC))) {
        bool withNotes = IsMagic(bytes, CURRENT_MAGIC);
        report.Layout = withNotes ? LAYOUT_CURRENT : LAYOUT_NOTELESS;
        if (size < DATA_HEADER_SIZE) {
            report.Damaged = true;
            return report;
        }
        reader.Skip(MAGIC_SIZE);
        ReadGrouped(reader, withNotes, moduleFolder, placer, model, report);
    } else {
        report.Layout = LAYOUT_OLDEST;
        if (size < OLDEST_HEADER_SIZE) {
            report.Damaged = true;
            return report;
        }
        ReadOldest(reader, moduleFolder, placer, model, report);
    }
    return report;
}

std::vector<uint8_t> EncodeDataFile(const DataModel &model, int screenWidth, int screenHeight)
{
    FullScreen screen = {screenWidth, screenHeight};
    return EncodeDataFile(model, WindowPlacer{PlaceOnFullScreen, &screen});
}

std::vector<uint8_t> EncodeDataFile(const DataModel &model, WindowPlacer placer)
{
    Writer writer;
    writer.Bytes.insert(writer.Bytes.end(), CURRENT_MAGIC, CURRENT_MAGIC + MAGIC_SIZE);
    writer.Bytes.push_back(0);
    int64_t width = static_cast<int64_t>(model.Right) - model.Left;
    int64_t height = static_cast<int64_t>(model.Bottom) - model.Top;
    width = width < MIN_WINDOW_WIDTH ? MIN_WINDOW_WIDTH : width;
    height = height < MIN_WINDOW_HEIGHT ? MIN_WINDOW_HEIGHT : height;
    // A coordinate the file cannot hold is on no screen either.
    int32_t left = model.Left < INT16_MIN || model.Left > INT16_MAX ? DEFAULT_WINDOW_LEFT : model.Left;
    int32_t top = model.Top < INT16_MIN || model.Top > INT16_MAX ? DEFAULT_WINDOW_TOP : model.Top;
    placer.Place(left, top, static_cast<int32_t>(width), placer.Context);
    writer.I16(left);
    writer.I16(top);
    writer.I16(width);
    writer.I16(height);
    writer.U32(model.Flags & SETTING_ALL_BITS);
    writer.I16(model.NameDelayMs);
    writer.U16(0);
    writer.U32(model.CycleDelayMs);
    writer.U32(static_cast<uint32_t>(model.Groups.size()));
    for (const DataGroup &group : model.Groups) {
        writer.String(group.Name, DATA_STRING_LIMIT);
        writer.U32((group.Expanded ? GROUP_EXPANDED : 0) | (group.Enabled ? 0 : GROUP_DISABLED));
        writer.U32(static_cast<uint32_t>(group.Buddies.size()));
        for (const DataBuddy &buddy : group.Buddies) {
            writer.String(buddy.Name, DATA_STRING_LIMIT);
            writer.String(buddy.Note, DATA_STRING_LIMIT);
        }
    }
    if (model.HasLogDirectory)
        writer.String(model.LogDirectory, LOG_DIRECTORY_LIMIT);
    return writer.Bytes;
}
