#include "appearance/Theme.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestSupport.h"
#include "appearance/Color.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr uint32_t Rgb(uint32_t rrggbb) { return (rrggbb >> 16 & 0xFF) | (rrggbb & 0xFF00) | (rrggbb & 0xFF) << 16; }

// A fresh folder for the files one test writes; paths are ASCII and end in a separator.
struct TempFolder {
    std::string path;
    TempFolder() {
        static int counter = 0;
#ifdef _WIN32
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        path = std::string(base) + "kestrana-theme-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++counter) + "\\";
        CreateDirectoryA(path.c_str(), nullptr);
#else
        path = "/tmp/kestrana-theme-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "/";
        mkdir(path.c_str(), 0700);
#endif
    }
    void Folder(const std::string& name) const {
#ifdef _WIN32
        CreateDirectoryA((path + name).c_str(), nullptr);
#else
        mkdir((path + name).c_str(), 0700);
#endif
    }
    std::wstring Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path + name, std::ios::binary) << bytes;
        return Wide(name);
    }
    std::wstring Wide(const std::string& name = "") const {
        const std::string full = path + name;
        return std::wstring(full.begin(), full.end());
    }
};

std::string TokenTheme(const std::string& rules) { return "{\"tokenColors\": [" + rules + "]}"; }

}  // namespace

TEST(Theme, RealThemeFilesWithCommentsTrailingCommasAndIncludes) {
    const auto plus = LoadScheme(TestDataPath("themes/Dark Plus.json"));
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->name, L"Dark+ (default dark)");
    EXPECT_TRUE(plus->dark);  // no type: by the background's luminance
    EXPECT_EQ(plus->background, Rgb(0x1E1E1E));
    EXPECT_EQ(plus->foreground, Rgb(0xD4D4D4));
    const uint32_t string = BlendColor(Rgb(0x1E1E1E), Rgb(0xCE9178), 0xCC / 255.0);  // this file over its include
    const struct {
        TokenSlot slot;
        uint32_t color;
    } kSlots[] = {
        {TokenSlot::Keyword, Rgb(0x569CD6)},  // "keyword.control" does not stand for "keyword"
        {TokenSlot::String, string},
        {TokenSlot::Comment, Rgb(0x6A9955)},
        {TokenSlot::Number, Rgb(0xB5CEA8)},
        {TokenSlot::Type, Rgb(0x4EC9B0)},
        {TokenSlot::Tag, Rgb(0x569CD6)},
        {TokenSlot::Attribute, Rgb(0x9CDCFE)},
        {TokenSlot::Heading, Rgb(0x569CD6)},
        {TokenSlot::Emphasis, kUnsetColor},  // its rule has no foreground
        {TokenSlot::Inserted, Rgb(0xB5CEA8)},
        {TokenSlot::Deleted, Rgb(0xCE9178)},
        {TokenSlot::Link, string},  // "string" matches "string.other.link" before textLink.foreground
    };
    for (const auto& c : kSlots) EXPECT_EQ(plus->tokenColors[int(c.slot)], c.color) << "slot " << int(c.slot);

    const auto quiet = LoadScheme(TestDataPath("themes/Quiet Light.json"));
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->name, L"Quiet Light.json");
    EXPECT_FALSE(quiet->dark);
    EXPECT_EQ(quiet->background, Rgb(0xF5F5F5));
    EXPECT_EQ(quiet->foreground, Rgb(0x333333));
    EXPECT_EQ(quiet->tokenColors[int(TokenSlot::Keyword)], Rgb(0x4B69C6));
    EXPECT_EQ(quiet->tokenColors[int(TokenSlot::Link)], Rgb(0x0000FF));
    EXPECT_EQ(quiet->tokenColors[int(TokenSlot::Type)], kUnsetColor);

    const auto listed = ListSchemesIn(TestDataPath("themes/"));
    ASSERT_EQ(listed.size(), 2u);  // the included part lives in a subfolder and is not listed
    EXPECT_EQ(listed[0]->name, L"Dark+ (default dark)");
    EXPECT_EQ(listed[1]->name, L"Quiet Light.json");
}

TEST(Theme, FilesThatAreNoThemeGiveNoScheme) {
    TempFolder dir;
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary.push_back(char(i * 7919 % 251));
    const std::string valid = "{\"colors\": {\"editor.background\": \"#101010\"}}";
    std::string huge = valid;
    huge.resize(kMaxThemeFileBytes + 1, ' ');
    std::string exact = valid;
    exact.resize(kMaxThemeFileBytes, ' ');
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } kCases[] = {
        {"empty.json", "", false},
        {"binary.json", binary, false},
        {"no-closing-brace.json", "// note\n{\"colors\": {\"editor.background\": \"#101010\",},", false},
        {"array-root.json", "[{\"colors\": {}}]", false},
        {"bad-number.json", "{\"a\": x1}", false},
        {"unclosed-string.json", "{\"name\": \"abc", false},
        {"backslash-at-end.json", "{\"name\": \"abc\\", false},
        {"short-unicode-escape.json", "{\"name\": \"\\u12", false},
        {"unclosed-comment.json", "{\"name\": \"a\"} /* runs to the end", true},
        {"bom-and-comments.json", "\xEF\xBB\xBF/* a */ { // b\n \"name\": \"x\", } trailing bytes", true},
        {"over-4-mib.json", huge, false},
        {"exactly-4-mib.json", exact, true},
        {"too-deep.json", std::string(66, '[') + std::string(66, ']'), false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(bool(LoadScheme(dir.Write(c.name, c.bytes))), c.loads) << c.name;
    }
    EXPECT_FALSE(LoadScheme(dir.Wide("missing.json")));
    JsonValue root;
    EXPECT_TRUE(ReadThemeJson("{\"a\": " + std::string(64, '[') + std::string(64, ']') + "}", root));
}

TEST(Theme, SurrogateEscapesPairOnlyHighWithLow) {
    const struct {
        const char* json;
        const char* name;
    } kCases[] = {
        {"{\"name\": \"\\ud83d\\ude00\"}", "\xF0\x9F\x98\x80"},
        {"{\"name\": \"\\ud800\\u0041\"}", "\xEF\xBF\xBD\x41"},
        {"{\"name\": \"\\uDBFF\\uFFFF\"}", "\xEF\xBF\xBD\xEF\xBF\xBF"},
        {"{\"name\": \"\\udc00x\"}", "\xEF\xBF\xBDx"},
    };
    for (const auto& c : kCases) {
        JsonValue root;
        ASSERT_TRUE(ReadThemeJson(c.json, root)) << c.json;
        EXPECT_EQ(root.Find("name").text, c.name) << c.json;
    }
}

TEST(Theme, ColorTexts) {
    const struct {
        const char* text;
        uint32_t base;
        bool ok;
        uint32_t color;
    } kCases[] = {
        {"#fff", 0, true, 0xFFFFFF},
        {"#12ab3C", 0, true, Rgb(0x12AB3C)},
        {"#ff000080", 0, true, 0x000080},
        {"#0000ff00", Rgb(0x123456), true, Rgb(0x123456)},
        {"#ffff", 0, false, 0},
        {"fff", 0, false, 0},
        {"#ff", 0, false, 0},
        {"#12345g", 0, false, 0},
        {"#1234567", 0, false, 0},
        {"", 0, false, 0},
    };
    for (const auto& c : kCases) {
        uint32_t color = 0;
        EXPECT_EQ(ParseThemeColor(c.text, c.base, color), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(color, c.color) << c.text;
        }
    }
}

TEST(Theme, BrightnessAndDefaults) {
    TempFolder dir;
    const struct {
        const char* json;
        bool dark;
        uint32_t background, foreground;
    } kCases[] = {
        {"{\"type\": \"light\"}", false, 0xFFFFFF, 0x333333},
        {"{\"type\": \"hc-black\"}", true, 0x1E1E1E, 0xD4D4D4},
        {"{\"colors\": {\"editor.background\": \"#f0f0f0\"}}", false, Rgb(0xF0F0F0), 0x333333},
        {"{\"colors\": {\"editor.background\": \"#202020\", \"foreground\": \"#abc\"}}", true, Rgb(0x202020),
         Rgb(0xAABBCC)},
        {"{\"type\": \"dark\", \"colors\": {\"editor.background\": \"#ffffff\"}}", true, 0xFFFFFF, 0xD4D4D4},
        {"{\"colors\": {\"editor.background\": \"white\", \"editor.foreground\": \"bad\", \"foreground\": \"#111\"}}",
         true, 0x1E1E1E, Rgb(0x111111)},
    };
    int i = 0;
    for (const auto& c : kCases) {
        const auto scheme = LoadScheme(dir.Write("b" + std::to_string(i++) + ".json", c.json));
        ASSERT_TRUE(scheme) << c.json;
        EXPECT_EQ(scheme->dark, c.dark) << c.json;
        EXPECT_EQ(scheme->background, c.background) << c.json;
        EXPECT_EQ(scheme->foreground, c.foreground) << c.json;
    }
}

TEST(Theme, ScopeMatching) {
    TempFolder dir;
    const uint32_t kRed = Rgb(0xFF0000), kBlue = Rgb(0x0000FF);
    const struct {
        std::string rules;
        TokenSlot slot;
        uint32_t color;
    } kCases[] = {
        {R"({"scope": "keyword", "settings": {"foreground": "#f00"}},
            {"scope": "keyword.control", "settings": {"foreground": "#00f"}})", TokenSlot::Keyword, kRed},
        {R"({"scope": "entity", "settings": {"foreground": "#f00"}},
            {"scope": "entity.name.type", "settings": {"foreground": "#00f"}})", TokenSlot::Type, kBlue},
        {R"({"scope": "entity.name.type", "settings": {"foreground": "#00f"}},
            {"scope": "entity", "settings": {"foreground": "#f00"}})", TokenSlot::Type, kBlue},
        {R"({"scope": "string", "settings": {"foreground": "#f00"}},
            {"scope": "string", "settings": {"foreground": "#00f"}})", TokenSlot::String, kBlue},
        {R"({"scope": "keyword", "settings": {"fontStyle": "bold"}},
            {"scope": "storage", "settings": {"foreground": "#00f"}})", TokenSlot::Keyword, kUnsetColor},
        {R"({"scope": "keywords", "settings": {"foreground": "#f00"}},
            {"scope": "storage", "settings": {"foreground": "#00f"}})", TokenSlot::Keyword, kBlue},
        {R"({"scope": [" comment , x", 7, "y"], "settings": {"foreground": "#f00"}})", TokenSlot::Comment, kRed},
        {R"({"settings": {"foreground": "#f00"}}, {"scope": 3, "settings": {"foreground": "#f00"}},
            {"scope": "comment"})", TokenSlot::Comment, kUnsetColor},
        {R"({"scope": "markup.underline", "settings": {"foreground": "#00f"}})", TokenSlot::Link, kBlue},
    };
    int i = 0;
    for (const auto& c : kCases) {
        const auto scheme = LoadScheme(dir.Write("s" + std::to_string(i++) + ".json", TokenTheme(c.rules)));
        ASSERT_TRUE(scheme) << c.rules;
        EXPECT_EQ(scheme->tokenColors[int(c.slot)], c.color) << c.rules;
    }
    const auto link = LoadScheme(dir.Write("link.json", R"({"colors": {"textLink.foreground": "#00f"}})"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->tokenColors[int(TokenSlot::Link)], kBlue);

    EXPECT_EQ(SplitScopeList(""), std::vector<std::string>{""});
    EXPECT_EQ(SplitScopeList(" a ,,b\t"), (std::vector<std::string>{"a", "", "b\t"}));
}

TEST(Theme, IncludeChainsStopAtTheDepthBoundAndInCycles) {
    TempFolder dir;
    // t0 includes t1 ... each file sets its own colour key; the ninth include (t9) is not read.
    for (int i = 0; i <= 10; ++i) {
        dir.Write("t" + std::to_string(i) + ".json", "{\"include\": \"t" + std::to_string(i + 1) +
                                                        ".json\", \"colors\": {\"k" + std::to_string(i) +
                                                        "\": \"#000\"}}");
    }
    ThemeData data;
    ASSERT_TRUE(LoadThemeFile(dir.Wide("t0.json"), 0, data));
    EXPECT_EQ(data.colors.count("k8"), 1u);
    EXPECT_EQ(data.colors.count("k9"), 0u);

    dir.Write("cycle-a.json", R"({"include": "cycle-b.json", "tokenColors": [{"scope": "a", "settings": {}}]})");
    dir.Write("cycle-b.json", R"({"include": "cycle-a.json", "name": "B"})");
    ThemeData cycle;
    ASSERT_TRUE(LoadThemeFile(dir.Wide("cycle-a.json"), 0, cycle));
    EXPECT_EQ(cycle.tokenRules.size(), 5u);  // cycle-a read at depths 0, 2, 4, 6 and 8
    EXPECT_EQ(cycle.name, "B");
}

TEST(Theme, IncludesOutsideTheFolderAreIgnored) {
    TempFolder dir;
    dir.Folder("Themes");
    dir.Folder("Themes/sub");
    dir.Write("outside.json", R"({"colors": {"editor.background": "#ff0000"}})");
    dir.Write("Themes/base.json", R"({"colors": {"editor.background": "#00ff00"}})");
    const std::string outside = dir.path + "outside.json";
    const struct {
        std::string include;
        bool followed;
    } kCases[] = {
        {"../outside.json", false},
        {"..\\outside.json", false},
        {"sub/../../outside.json", false},
        {".. /outside.json", false},
        {".../outside.json", false},
        {outside, false},
        {"/" + outside, false},
        {"C:outside.json", false},
        {"\\\\server\\share\\outside.json", false},
        {"./base.json", true},
        {"sub/../base.json", true},
        {"sub//..\\base.json", true},
    };
    int i = 0;
    for (const auto& c : kCases) {
        std::string escaped;
        for (char ch : c.include) {
            if (ch == '\\') escaped += '\\';
            escaped += ch;
        }
        const auto scheme =
            LoadScheme(dir.Write("Themes/i" + std::to_string(i++) + ".json", "{\"include\": \"" + escaped + "\"}"));
        ASSERT_TRUE(scheme) << c.include;
        EXPECT_EQ(scheme->background, c.followed ? Rgb(0x00FF00) : 0x1E1E1Eu) << c.include;
    }
    // The folder is the one of the file loaded first: an included file in a subfolder may climb back up
    // to it, but a file loaded on its own may not leave its own folder.
    dir.Write("Themes/sub/child.json", R"({"include": "../base.json"})");
    dir.Write("Themes/top.json", R"({"include": "sub/child.json"})");
    const auto top = LoadScheme(dir.Wide("Themes/top.json"));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->background, Rgb(0x00FF00));
    const auto child = LoadScheme(dir.Wide("Themes/sub/child.json"));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->background, 0x1E1E1Eu);
}

TEST(Theme, ListingSortsByNameAndReloadsOnlyWhenAFileChanges) {
    TempFolder dir;
    dir.Write("b.json", R"({"name": "beta", "type": "dark"})");
    dir.Write("a.json", R"({"name": "Alpha", "type": "light"})");
    dir.Write("broken.json", "{");
    dir.Write("not-a-theme.txt", R"({"name": "txt"})");
    dir.Folder("dir.json");
    const auto first = ListSchemesIn(dir.Wide());
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->name, L"Alpha");
    EXPECT_EQ(first[1]->name, L"beta");
    const auto again = ListSchemesIn(dir.Wide());
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].get(), first[0].get());  // shared, not re-read

    dir.Write("b.json", R"({"name": "Beta 2", "type": "dark"})");  // another size
    const auto changed = ListSchemesIn(dir.Wide());
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1]->name, L"Beta 2");
    EXPECT_NE(changed[0].get(), first[0].get());  // every file is read again
}
