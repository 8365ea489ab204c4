// The keeping file's text: the lines read into a plain model and written back, free of Win32.
#include "model/KeepCodec.h"

#include <string.h>

#include "model/Names.h"

static const char FIRST_LINE[] = "Tolvaris keeping file 1";
static const char COMMENT[] =
    "# Kept by Tolvaris beside data.oye: waiting whispers, last-seen times, ignored players, alerts, transfers.";
static const char SENT[] = "sent";
static const char RECEIVED[] = "received";

bool operator==(const KeptPlayer &a, const KeptPlayer &b)
{
    return a.Name == b.Name && a.Whispers == b.Whispers && a.LastSeen == b.LastSeen && a.Ignored == b.Ignored &&
           a.AlertWhenOnline == b.AlertWhenOnline;
}

bool operator==(const KeptTransfer &a, const KeptTransfer &b)
{
    return a.Time == b.Time && a.Received == b.Received && a.Player == b.Player && a.File == b.File &&
           a.Size == b.Size && a.Result == b.Result;
}

bool operator==(const KeepModel &a, const KeepModel &b)
{
    return a.Players == b.Players && a.SoundForNewWhispers == b.SoundForNewWhispers && a.Transfers == b.Transfers;
}

namespace {

template <typename Model, typename Player> Player *FindIn(Model &model, const char *name)
{
    const std::string wanted = GameFormOf(name);
    for (Player &player : model.Players)
        if (SameGameName(player.Name.c_str(), wanted.c_str()))
            return &player;
    return nullptr;
}

} // namespace

KeptPlayer *FindKeptPlayer(KeepModel &model, const char *name)
{
    return FindIn<KeepModel, KeptPlayer>(model, name);
}

const KeptPlayer *FindKeptPlayer(const KeepModel &model, const char *name)
{
    return FindIn<const KeepModel, const KeptPlayer>(model, name);
}

KeptPlayer *KeptPlayerFor(KeepModel &model, const char *name)
{
    if (!*name)
        return nullptr;
    if (KeptPlayer *found = FindKeptPlayer(model, name))
        return found;
    KeptPlayer player;
    player.Name = GameFormOf(name);
    model.Players.push_back(std::move(player));
    return &model.Players.back();
}

bool KeepsNothing(const KeptPlayer &player)
{
    return player.Whispers.empty() && player.LastSeen == 0 && !player.Ignored && !player.AlertWhenOnline;
}

KeepWhisperOutcome AddKeptWhisper(KeepModel &model, const char *name, const char *text)
{
    KeptPlayer *player = KeptPlayerFor(model, name);
    if (!player || player->Whispers.size() >= KEPT_WHISPERS_LIMIT)
        return WHISPER_LIMIT_REACHED;
    player->Whispers.emplace_back(text, strnlen(text, KEPT_WHISPER_LIMIT));
    return WHISPER_KEPT;
}

void AddKeptTransfer(KeepModel &model, const KeptTransfer &row)
{
    model.Transfers.push_back(row);
    if (model.Transfers.size() > KEPT_TRANSFERS_LIMIT)
        model.Transfers.erase(model.Transfers.begin(),
                              model.Transfers.begin() + (model.Transfers.size() - KEPT_TRANSFERS_LIMIT));
}

namespace {

// One line split at its tabs, each field unescaped; false for a stray backslash or a zero byte.
bool SplitLine(const uint8_t *line, size_t length, std::vector<std::string> &fields)
{
    fields.assign(1, std::string());
    for (size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(line[i]);
        if (c == 0)
            return false;
        if (c == '\t') {
            fields.emplace_back();
            continue;
        }
        if (c == '\\') {
            if (++i == length)
                return false;
            switch (line[i]) {
            case '\\': c = '\\'; break;
            case 't': c = '\t'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            default: return false;
            }
        }
        fields.back() += c;
    }
    return true;
}

// Decimal digits only, no sign, at most limit.
bool Number(const std::string &field, uint64_t limit, uint64_t &value)
{
    if (field.empty() || field.size() > 20)
        return false;
    value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

std::string Cut(const std::string &field, size_t limit)
{
    return field.size() > limit ? field.substr(0, limit) : field;
}

// The player a line names: a field that is not empty once cut.
KeptPlayer *LinePlayer(KeepModel &model, const std::string &field)
{
    if (field.empty())
        return nullptr;
    return KeptPlayerFor(model, Cut(field, KEPT_NAME_LIMIT).c_str());
}

bool ReadFact(const std::vector<std::string> &fields, KeepModel &model)
{
    const std::string &kind = fields[0];
    const size_t count = fields.size();
    uint64_t number = 0;
    if (kind == "sound" && count == 2) {
        if (fields[1] != "0" && fields[1] != "1")
            return false;
        model.SoundForNewWhispers = fields[1] == "1";
        return true;
    }
    if ((kind == "ignored" || kind == "alert") && count == 2) {
        KeptPlayer *player = LinePlayer(model, fields[1]);
        if (!player)
            return false;
        (kind == "ignored" ? player->Ignored : player->AlertWhenOnline) = true;
        return true;
    }
    if (kind == "seen" && count == 3) {
        KeptPlayer *player = LinePlayer(model, fields[1]);
        if (!player || !Number(fields[2], UINT32_MAX, number))
            return false;
        player->LastSeen = static_cast<uint32_t>(number);
        return true;
    }
    if (kind == "whisper" && count == 3) {
        KeptPlayer *player = LinePlayer(model, fields[1]);
        if (!player || fields[2].empty())
            return false;
        AddKeptWhisper(model, player->Name.c_str(), fields[2].c_str());
        return true;
    }
    if (kind == "transfer" && count == 7) {
        KeptTransfer row;
        uint64_t size = 0;
        if (!Number(fields[1], UINT32_MAX, number) || (fields[2] != SENT && fields[2] != RECEIVED) ||
            fields[3].empty() || !Number(fields[5], UINT64_MAX, size))
            return false;
        row.Time = static_cast<uint32_t>(number);
        row.Received = fields[2] == RECEIVED;
        row.Player = GameFormOf(Cut(fields[3], KEPT_NAME_LIMIT).c_str());
        row.File = Cut(fields[4], KEPT_TEXT_LIMIT);
        row.Size = size;
        row.Result = Cut(fields[6], KEPT_TEXT_LIMIT);
        AddKeptTransfer(model, row);
        return true;
    }
    return false;
}

bool DecodeLines(const uint8_t *bytes, size_t size, KeepModel &model)
{
    std::vector<std::string> fields;
    bool first = true;
    size_t start = 0;
    while (start < size) {
        const void *found = memchr(bytes + start, '\n', size - start);
        size_t end = found ? static_cast<size_t>(static_cast<const uint8_t *>(found) - bytes) : size;
        size_t length = end - start;
        if (length > 0 && bytes[start + length - 1] == '\r')
            --length;
        const uint8_t *line = bytes + start;
        start = end + 1;
        if (first) {
            if (length != strlen(FIRST_LINE) || memcmp(line, FIRST_LINE, length) != 0)
                return false;
            first = false;
            continue;
        }
        if (length == 0 || line[0] == '#')
            continue;
        if (!SplitLine(line, length, fields) || !ReadFact(fields, model))
            return false;
    }
    return !first;
}

void Escaped(std::string &out, const std::string &field)
{
    for (char c : field) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': return; // strings hold no zero byte: a field ends at its first one
        default: out += c;
        }
    }
}

void Line(std::string &out, std::initializer_list<const std::string *> fields)
{
    bool tab = false;
    for (const std::string *field : fields) {
        if (tab)
            out += '\t';
        Escaped(out, *field);
        tab = true;
    }
    out += "\r\n";
}

} // namespace

bool DecodeKeepFile(const uint8_t *bytes, size_t size, KeepModel &model)
{
    KeepModel read;
    if (!DecodeLines(bytes, size, read)) {
        model = KeepModel();
        return false;
    }
    // A line may name a player and keep nothing ("seen" 0): such a player is not written, so not kept either.
    std::vector<KeptPlayer> players;
    for (KeptPlayer &player : read.Players)
        if (!KeepsNothing(player))
            players.push_back(std::move(player));
    read.Players = std::move(players);
    model = std::move(read);
    return true;
}

std::string EncodeKeepFile(const KeepModel &model)
{
    static const std::string SOUND = "sound", IGNORED = "ignored", ALERT = "alert", SEEN = "seen",
                             WHISPER = "whisper", TRANSFER = "transfer", ON = "1", OFF = "0", SENT_WORD = SENT,
                             RECEIVED_WORD = RECEIVED;
    std::string out = FIRST_LINE;
    out += "\r\n";
    out += COMMENT;
    out += "\r\n";
    Line(out, {&SOUND, model.SoundForNewWhispers ? &ON : &OFF});
    for (const KeptPlayer &player : model.Players) {
        // Written up to a zero byte and cut as it is read back; a name left empty would not read back.
        const std::string name = GameFormOf(Cut(player.Name.c_str(), KEPT_NAME_LIMIT).c_str());
        if (KeepsNothing(player) || name.empty())
            continue;
        if (player.Ignored)
            Line(out, {&IGNORED, &name});
        if (player.AlertWhenOnline)
            Line(out, {&ALERT, &name});
        if (player.LastSeen) {
            const std::string seen = std::to_string(player.LastSeen);
            Line(out, {&SEEN, &name, &seen});
        }
        size_t kept = 0;
        for (const std::string &whisper : player.Whispers) {
            const std::string text = Cut(whisper.c_str(), KEPT_WHISPER_LIMIT);
            if (text.empty() || kept++ == KEPT_WHISPERS_LIMIT)
                continue;
            Line(out, {&WHISPER, &name, &text});
        }
    }
    size_t skip = model.Transfers.size() > KEPT_TRANSFERS_LIMIT ? model.Transfers.size() - KEPT_TRANSFERS_LIMIT : 0;
    for (size_t i = skip; i < model.Transfers.size(); ++i) {
        const KeptTransfer &row = model.Transfers[i];
        const std::string player = GameFormOf(Cut(row.Player.c_str(), KEPT_NAME_LIMIT).c_str());
        if (player.empty())
            continue;
        const std::string time = std::to_string(row.Time), size = std::to_string(row.Size);
        const std::string file = Cut(row.File.c_str(), KEPT_TEXT_LIMIT);
        const std::string result = Cut(row.Result.c_str(), KEPT_TEXT_LIMIT);
        Line(out, {&TRANSFER, &time, row.Received ? &RECEIVED_WORD : &SENT_WORD, &player, &file, &size, &result});
    }
    return out;
}
