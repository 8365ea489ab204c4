// The host's side of the playground: what the module sends becomes lines for the game server, the server's lines
// become host events, and without a server the host answers online checks from its own list.
#include <windows.h>

#include <memory>
#include <vector>

#include "host/app/HostApp.h"
#include "host/core/ServerLink.h"

static std::unique_ptr<ServerLink> Link;
static bool LoggedIn;
static HWND HostWindow;

// Offline answers wait for the module's SendToServer call to return: answering inside it would reach the module
// before it has armed its own answer timeout, which would then replace the delay the answer set.
static const UINT ONLINE_ANSWER_MESSAGE = WM_APP + 2;
struct OnlineAnswer {
    std::string Name;
    bool Online;
};
static std::vector<OnlineAnswer> OnlineAnswers;

// Any value but 0 will do; the module passes it back with every SendToServer call.
static const uint32_t SERVER_CONNECTION = 0x00C0FFEE;

static void OnServerMessage(const lines::ServerMessage &message)
{
    using lines::ServerKind;
    switch (message.Kind) {
    case ServerKind::Welcome:
        LoggedIn = true;
        Host.Connect(SERVER_CONNECTION);
        ShowLine("* Logged in to the game server at " + Link->Where() + " as " + message.Name);
        DoOwnName(message.Name);
        break;
    case ServerKind::Whisper:
        DoEvent(HM_WHISPER_RECEIVED, message.Name, message.Text);
        break;
    case ServerKind::Sent:
        DoEvent(HM_WHISPER_SENT, message.Name, message.Text);
        break;
    case ServerKind::Failed:
        DoEvent(HM_WHISPER_FAILED, message.Name, message.Text);
        break;
    case ServerKind::Online:
        // Not shown, like the module's checks they answer.
        Host.RaiseOnlineReply(message.Name, message.Online);
        break;
    case ServerKind::Summon:
        DoEvent(HM_SUMMON_REQUEST, message.Name, "");
        break;
    case ServerKind::Join:
        DoEvent(HM_JOIN_REQUEST, message.Name, "");
        break;
    case ServerKind::Notice:
        ShowLine("[server] " + message.Text);
        break;
    case ServerKind::Error:
        ShowLine("* The game server says: " + message.Text);
        break;
    case ServerKind::Malformed:
        break;
    }
}

static void OnLinkClosed(const std::string &why)
{
    if (LoggedIn) {
        LoggedIn = false;
        Host.Disconnect();
    }
    ShowLine("* " + why + " Press Connect to try again.");
}

void StartPlayground(HWND hostWindow)
{
    HostWindow = hostWindow;
    Link = std::make_unique<ServerLink>();
    Link->OnMessage = OnServerMessage;
    Link->OnProblem = [](const std::string &problem) { ShowLine("* " + problem); };
    Link->OnOpened = [] { ShowLine("* Connected to the game server at " + Link->Where() + "; saying hello"); };
    Link->OnClosed = OnLinkClosed;
}

void StopPlayground()
{
    Link.reset();
}

bool ServerLinkActive()
{
    return Link && Link->GetState() != ServerLink::IDLE;
}

void ConnectToServer(const std::string &where, const std::string &ownName)
{
    size_t colon = where.rfind(':');
    std::string address = colon == std::string::npos ? where : where.substr(0, colon);
    long port = colon == std::string::npos ? 0 : strtol(where.c_str() + colon + 1, nullptr, 10);
    if (LoggedIn) {
        LoggedIn = false;
        Host.Disconnect();
    }
    std::string why;
    ShowLine("* Connecting to the game server at " + where + " as " + lines::ToGameForm(ownName));
    if (port <= 0 || port > 65535)
        why = "\"" + where + "\" is not an address and port such as 127.0.0.1:5150.";
    else if (Link->Connect(address, static_cast<uint16_t>(port), lines::ToGameForm(ownName), why))
        return;
    ShowLine("* " + why);
}

void DisconnectFromServer()
{
    Link->Close();
    if (LoggedIn) {
        LoggedIn = false;
        Host.Disconnect();
        ShowLine("* Disconnected from the game server");
    } else {
        ShowLine("* Stopped connecting to the game server");
    }
}

static bool IsOnlineCheck(const std::string &line, std::string &name)
{
    std::string word;
    lines::SplitWord(line, word, name);
    return word == "onln";
}

// The module's bytes as the game's lines: one SendToServer call may carry several, and summon and join lines
// begin with an empty one.
static std::vector<std::string> LinesOf(const std::string &bytes)
{
    std::vector<std::string> result;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            result.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return result;
}

static bool ListedOnline(const std::string &name)
{
    std::string list = OnlinePlayersText();
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string entry = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t first = entry.find_first_not_of(' ');
        size_t last = entry.find_last_not_of(' ');
        if (first != std::string::npos &&
            lines::SameName(lines::ToGameForm(entry.substr(first, last - first + 1)), name))
            return true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return false;
}

void SendToGame(const std::string &bytes, bool fromModule)
{
    for (const std::string &line : LinesOf(bytes)) {
        std::string name;
        bool check = IsOnlineCheck(line, name);
        if (LoggedIn) {
            // The module's own checks come every second or so and would drown the conversation.
            if (!check || !fromModule)
                ShowLine("> sent: " + lines::Printable(line, 300));
            if (!Link->SendLine(line))
                ShowLine("* Not sent to the game server (longer than " + std::to_string(lines::MAX_LINE - 1) +
                         " bytes, or the server is not reading): " + lines::Printable(line, 60));
            continue;
        }
        ShowLine("> sent: " + lines::Printable(line, 300) + (ServerLinkActive() ? "" : " (no game server)"));
        if (check && fromModule) {
            OnlineAnswers.push_back({name, ListedOnline(name)});
            PostMessageA(HostWindow, ONLINE_ANSWER_MESSAGE, 0, 0);
        }
    }
}

bool OnPlaygroundMessage(UINT message)
{
    if (message != ONLINE_ANSWER_MESSAGE)
        return false;
    std::vector<OnlineAnswer> answers;
    answers.swap(OnlineAnswers);
    for (const OnlineAnswer &answer : answers)
        DoOnlineReply(answer.Name, answer.Online);
    return true;
}
