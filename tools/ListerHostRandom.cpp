#include "ListerHostRandom.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// xorshift64*: the same sequence on every compiler and library, unlike the standard distributions.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t Next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    int Below(int n) { return n <= 0 ? 0 : int(Next() % uint64_t(n)); }
    int Between(int low, int high) { return low + Below(high - low + 1); }
    bool Chance(int percent) { return Below(100) < percent; }
};

// Nesting far beyond every reader's bound: each must cut it off without running out of stack.
constexpr int kNestingDepth = 20000;
// Garbage large enough to fill many screens once decoded as Windows-1252 text.
constexpr size_t kGarbageBytes = 256 * 1024;

const char kMarkdownChunk[] =
    "# Heading with *emphasis* and `code`\n\n"
    "A paragraph with **strong text**, a [link](#section-2 \"title\"), a [missing file](no-such-file.md), "
    "<span>inline HTML</span>, ~~strike~~ and a footnote[^note]. Then more words so that the line wraps "
    "several times in a narrow window: lorem ipsum dolor sit amet, consectetur adipiscing elit.\n\n"
    "- [ ] an open task\n- [x] a finished task\n  1. nested ordered\n  2. second\n\n"
    "> [!NOTE]\n> An alert with a `span`.\n\n"
    "| Left | Centre | Right |\n|:-----|:------:|------:|\n| a | b | c |\n| long cell text | 2 | 3.5 |\n\n"
    "```cpp\nint main() { return 0; } // comment\n```\n\n"
    "```python\ndef f(x):\n    return \"text\" + str(x)\n```\n\n"
    "<details><summary>More</summary>\n\nHidden *text*.\n\n</details>\n\n"
    "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D and \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
    "\xE2\x80\x94 mixed directions.\n\n"
    "[^note]: The footnote text.\n\n---\n\n";

void WriteFile(const std::wstring& path, const std::string& bytes) {
    std::string narrow(path.begin(), path.end());  // the folder of the temporary files is ASCII
    std::ofstream(narrow, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Repeat(const std::string& piece, int count) {
    std::string out;
    out.reserve(piece.size() * size_t(count));
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

std::wstring TempFolder(uint64_t seed) {
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp, length < MAX_PATH ? length : 0) + L"kestrana-random-" +
                          std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(seed) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

bool ReadFile(const std::wstring& path, std::string& bytes) {
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The settings file beside the plug-in's DLL (the plug-in reads it on every load).
std::wstring SettingsFile(const ListerHost& host) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(host.module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"Kestrana.ini";
}

void RemoveFolder(const std::wstring& folder, const std::vector<std::wstring>& files) {
    for (const std::wstring& file : files) DeleteFileW(file.c_str());
    DeleteFileW((folder + L"Kestrana.ini").c_str());
    RemoveDirectoryW(folder.c_str());
}

struct Counts {
    int gdi = 0, user = 0;
};

Counts Take() { return Counts{CountGdiHandles(), CountProcessWindows()}; }

const wchar_t* const kKeys[] = {L"up",   L"down", L"pgup", L"pgdn", L"home", L"end", L"left", L"right",
                                L"tab",  L"space", L"enter", L"n",  L"p",    L"x",   L"delete", L"insert",
                                L"shift", L"ctrl", L"esc", L"backspace"};
const wchar_t* const kCtrlKeys[] = {L"a", L"c", L"insert", L"0", L"1", L"2", L"k", L"w",
                                    L"plus", L"minus", L"add", L"subtract", L"home", L"end", L"left", L"right"};
const wchar_t* const kWords[] = {L"the", L"task", L"Heading", L"code", L"xyz-not-there", L"\u05E9\u05DC\u05D5\u05DD",
                                 L"a", L"footnote", L"return", L" "};

// Every kind of link target, on lines of links (and a toggle), so that a click in the text lands on one. Nothing
// here may start a program: the shell is redirected to a recorder, and the targets that ask first are
// answered No.
const char kLinkLines[] =
    "[the top](#links) [nowhere](#nowhere) [a section](#later-section) [a document](small.md) "
    "[a missing file](missing.md) [a notebook](cells.ipynb#cell) [the web](https://example.org/page) "
    "[mail](mailto:someone@example.org) [gemini](gemini://example.org/) [a custom scheme](custom-app://run) "
    "[a file address](file:///C:/Windows/notepad.exe)\n\n";
const char kLinkToggle[] = "<details><summary>A toggle</summary>\n\n[hidden](#nowhere)\n\n</details>\n\n";

// The document window's place in the Lister window (empty when there is none).
RECT DocumentRect(ListerHost& host) {
    int x = 0, y = 0, w = 0, h = 0;
    swscanf(RunHostCommand(host, L"docrect").c_str(), L"%d %d %d %d", &x, &y, &w, &h);
    return RECT{x, y, x + w, y + h};
}

// Presses land inside the Lister window's client area: one on its frame or caption would start the
// system's own move or size loop, which tests the window manager rather than the plug-in (and keeps a
// drawing context the first time, which would read as a leak).
POINT Inside(const ListerWindow& lister, int x, int y) {
    RECT client = {0, 0, 1, 1};
    GetClientRect(lister.window, &client);
    return POINT{std::clamp(LONG(x), 0L, std::max(0L, client.right - 1)),
                 std::clamp(LONG(y), 0L, std::max(0L, client.bottom - 1))};
}

std::wstring Point(POINT p) { return std::to_wstring(p.x) + L" " + std::to_wstring(p.y); }

std::wstring RandomStep(Random& random, const std::vector<std::wstring>& docs, ListerHost& host) {
    auto doc = [&]() -> std::wstring {
        // The large document is picked rarely: each load of it costs far more than every other step.
        const int index = random.Below(int(docs.size()) * 4);
        return docs[size_t(index < 1 ? 0 : 1 + index % int(docs.size() - 1))];
    };
    const ListerWindow* lister = host.windows[host.active].get();
    if (!lister || !lister->pluginWindow) return L"load " + std::wstring(random.Chance(30) ? L"dark " : L"") + doc();
    const std::wstring at = Point(Inside(*lister, random.Between(0, 1000), random.Between(0, 800)));
    switch (random.Below(19)) {
        case 0:
        case 1:
            return std::wstring(L"key ") + kKeys[random.Below(int(std::size(kKeys)))] +
                   (random.Chance(25) ? L" shift" : L"");
        case 2:
            return std::wstring(L"key ") + kCtrlKeys[random.Below(int(std::size(kCtrlKeys)))] + L" ctrl" +
                   (random.Chance(25) ? L" shift" : L"");
        case 3:
            return L"click " + at + (random.Chance(30) ? L" double" : L"") + (random.Chance(20) ? L" shift" : L"");
        case 4:
            return L"drag " + at + L" " + std::to_wstring(random.Between(-100, 1100)) + L" " +
                   std::to_wstring(random.Between(-100, 900)) + L" " + std::to_wstring(random.Below(3) * 100);
        case 5:
            return L"wheel " + std::to_wstring(120 * random.Between(-5, 5)) + (random.Chance(20) ? L" ctrl" : L"") +
                   (random.Chance(20) ? L" shift" : L"") + (random.Chance(10) ? L" horizontal" : L"");
        case 6: {
            // Small sizes are the interesting ones: most resizes go below 200 pixels.
            const bool small = random.Chance(60);
            return L"resize " + std::to_wstring(small ? random.Between(1, 200) : random.Between(200, 1200)) + L" " +
                   std::to_wstring(small ? random.Between(1, 200) : random.Between(200, 900));
        }
        case 7: {
            static const int kParameters[] = {0, 128, -1, 255};
            return L"command " + std::to_wstring(random.Between(0, 5)) + L" " +
                   std::to_wstring(kParameters[random.Below(4)]);
        }
        case 8:
            return L"search " + std::to_wstring(random.Below(16)) + L" " + kWords[random.Below(int(std::size(kWords)))];
        case 9: return L"next " + doc();
        case 10: return L"copy";
        case 11: return random.Chance(20) ? L"load " + doc() : L"type " + std::wstring(1, wchar_t(random.Between(32, 126)));
        case 12: return random.Chance(10) ? L"close" : L"scroll";
        case 13: return L"move " + at;
        case 14: return L"key " + std::wstring(random.Chance(50) ? L"n" : L"p");
        case 15:
        case 17: {
            // On purpose at a link: the start of a line of text, where the links document has one everywhere
            // (shown now and then for the purpose).
            auto isLinks = [](const std::wstring& path) {
                return path.size() >= 8 && path.compare(path.size() - 8, 8, L"links.md") == 0;
            };
            const bool shown = lister->current < lister->files.size() && isLinks(lister->files[lister->current]);
            if (!shown && random.Chance(50)) {
                for (const std::wstring& path : docs) {
                    if (isLinks(path)) return L"load " + path;
                }
            }
            const RECT doc = DocumentRect(host);
            return L"click " + Point(Inside(*lister, doc.left + random.Between(20, 500),
                                            doc.top + random.Between(0, int(std::min(doc.bottom - doc.top, 400L)))));
        }
        case 16: {
            // On purpose at a tool button: in the bar above the document, or the About button in the status bar.
            const RECT doc = DocumentRect(host);
            if (random.Chance(30)) return L"click " + Point(Inside(*lister, doc.left + 19, doc.bottom + 15));
            return L"click " + Point(Inside(*lister, random.Between(0, int(doc.right)), doc.top / 2));
        }
        default: return L"wait " + std::to_wstring(random.Below(60));
    }
}

}  // namespace

std::string MakeLargeMarkdown(size_t bytes) {
    std::string text;
    text.reserve(bytes + sizeof kMarkdownChunk);
    int section = 0;
    while (text.size() < bytes) {
        text += "## Section " + std::to_string(++section) + "\n\n";
        text += kMarkdownChunk;
    }
    return text;
}

std::vector<std::wstring> WriteRandomDocuments(const std::wstring& folder, uint64_t seed, int bigMegabytes) {
    Random random(seed);
    std::string garbage(kGarbageBytes, '\0');
    for (char& c : garbage) c = char(random.Next() >> 56);
    const std::string nestedJson = Repeat("[", kNestingDepth) + Repeat("]", kNestingDepth);
    const struct {
        const wchar_t* name;
        std::string bytes;
    } kDocs[] = {
        {L"big.md", MakeLargeMarkdown(size_t(bigMegabytes) * 1024 * 1024)},
        {L"small.md", kMarkdownChunk},
        {L"empty.md", ""},
        {L"garbage.md", garbage},
        {L"nested.md", Repeat("> ", kNestingDepth) + "text\n\n" + Repeat("- ", kNestingDepth) + "item\n\n" +
                           Repeat("<div>", kNestingDepth) + Repeat("[", kNestingDepth) + Repeat("*", kNestingDepth) +
                           "x\n"},
        {L"nested.ipynb", "{\"cells\": " + nestedJson + "}"},
        {L"cells.ipynb", "{\"nbformat\": 4, \"metadata\": {\"language_info\": {\"name\": \"python\"}}, \"cells\": ["
                         "{\"cell_type\": \"markdown\", \"source\": [\"# Notebook\\n\", \"Some *text*.\"]},"
                         "{\"cell_type\": \"code\", \"source\": \"print(1)\", \"outputs\": [{\"output_type\": "
                         "\"stream\", \"text\": \"1\\n\"}]}]}"},
        {L"lines.gmi", "# Gemtext\n=> gemini://example.org A link\n* item\n> quote\n```\npre\n```\n"},
        {L"links.md", "# Links\n\n" + Repeat(std::string(kLinkLines) + kLinkLines + kLinkToggle, 6) +
                          "## Later section\n\nThe end.\n"},
        {L"garbage.gmi", garbage.substr(0, 4096)},
    };
    std::vector<std::wstring> paths;
    for (const auto& doc : kDocs) {
        paths.push_back(folder + doc.name);
        WriteFile(paths.back(), doc.bytes);
    }
    paths.push_back(folder + L"missing.md");  // never written: loading it fails
    return paths;
}

int RunRandomInput(ListerHost& host, const RandomOptions& options) {
    // Links and buttons are clicked: the shell opens nothing (OpenHost redirected the plug-in's shell calls),
    // and every modal window gets an answer.
    host.dialogAnswer = IDNO;
    const std::wstring folder = TempFolder(options.seed);
    const std::vector<std::wstring> docs = WriteRandomDocuments(folder, options.seed, options.bigMegabytes);
    auto run = [&host](const std::wstring& line) {
        const std::wstring result = RunHostCommand(host, line);
        WriteUtf8(stdout, line + (result.empty() ? L"" : L" -> ") + result + L"\n");
        std::fflush(stdout);
        return result;
    };
    // Warm-up: the system keeps objects it makes on first use (brushes, cursors, cached DCs).
    for (const std::wstring& doc : docs) {
        run(L"load " + doc);
        run(L"close");
    }
    run(L"events");
    // Clicks on the tool buttons and keys change the settings, which the next load reads: each round starts
    // from the settings as they were, and the run leaves them so.
    const std::wstring settingsFile = SettingsFile(host);
    std::string settings;
    const bool hadSettings = ReadFile(settingsFile, settings);
    auto restoreSettings = [&]() {
        if (hadSettings) WriteFile(settingsFile, settings);
    };
    // The steps run twice from the same seed: the first run also meets every object the system makes once
    // and keeps, so a leak shows as a second run that does not end where the first one ended.
    Counts counts[2];
    for (int round = 0; round < 2; ++round) {
        restoreSettings();
        Random random(options.seed);
        for (int step = 0; step < options.steps; ++step) {
            WriteUtf8(stdout, L"round " + std::to_wstring(round + 1) + L" step " + std::to_wstring(step) + L": ");
            run(RandomStep(random, docs, host));
            for (const std::wstring& event : host.events) WriteUtf8(stdout, L"  " + event + L"\n");
            host.events.clear();
        }
        run(L"resize 900 700");
        run(L"close");
        PumpMessages(50);
        counts[round] = Take();
        WriteUtf8(stdout, L"seed " + std::to_wstring(options.seed) + L", " + std::to_wstring(options.steps) +
                              L" steps, round " + std::to_wstring(round + 1) + L": gdi " +
                              std::to_wstring(counts[round].gdi) + L" user " + std::to_wstring(counts[round].user) +
                              L"\n");
    }
    const Counts& before = counts[0];
    const Counts& after = counts[1];
    restoreSettings();
    RemoveFolder(folder, docs);
    if (after.gdi != before.gdi || after.user != before.user) {
        WriteUtf8(stdout, L"LEAK: gdi " + std::to_wstring(before.gdi) + L" -> " + std::to_wstring(after.gdi) +
                              L", user " + std::to_wstring(before.user) + L" -> " + std::to_wstring(after.user) +
                              L"\n");
        return 1;
    }
    WriteUtf8(stdout, L"random input: no crash, no hang, no leak\n");
    return 0;
}
