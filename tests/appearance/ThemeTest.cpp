/*
 * Exercises theme loading: LoadScheme reads one JSON theme file, tolerating comments, trailing
 * commas and includes, into a scheme with a name, a dark flag, background, foreground and one
 * colour per token slot. ListSchemesIn lists the themes of a folder, reading only each file's
 * start, and keeps its results between calls. The helpers ReadThemeJson, ParseThemeColor,
 * SplitScopeList, LoadThemeFile and FindSchemeIndex are also called directly. Each test writes its
 * files into its own TempFolder before loading them. The listing's work counters add up over the
 * whole process, so tests compare a reading taken before a call with one taken after.
 */
#include "appearance/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Swaps the outer bytes of a web-style 0xRRGGBB value, putting red in the low byte and blue in the
// high one: 0x569CD6 becomes 0xD69C56, while a grey such as 0x1E1E1E stays the same. Expected
// values written as plain literals are either greys or already in this order.
constexpr uint32_t Rgb(uint32_t rrggbb) { return (rrggbb >> 16 & 0xFF) | (rrggbb & 0xFF00) | (rrggbb & 0xFF) << 16; }

// A fresh folder for the files one test writes; paths are ASCII and end in a separator.
struct TempFolder {
    // Always ends in a separator, so file names are appended to it directly.
    std::string path;
    // The static counter gives each TempFolder in the process its own name, and the process id
    // keeps concurrent runs apart.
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
    // Creates one level only; a nested name such as "Themes/sub" needs its parent made first,
    // which is why the tests create "Themes" before it.
    void Folder(const std::string& name) const {
#ifdef _WIN32
        CreateDirectoryA((path + name).c_str(), nullptr);
#else
        mkdir((path + name).c_str(), 0700);
#endif
    }
    // Binary mode keeps the bytes exactly as given, with no newline translation; the temporary
    // stream is closed at the end of the statement, so the file is complete before its path is
    // returned and loaded.
    std::wstring Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path + name, std::ios::binary) << bytes;
        return Wide(name);
    }
    // Widens each byte to one wchar_t, which gives the right path only because these paths are
    // ASCII; the default empty name yields the folder itself, as the listing calls need.
    std::wstring Wide(const std::string& name = "") const {
        const std::string full = path + name;
        return std::wstring(full.begin(), full.end());
    }
};

// Wraps comma-separated rule objects in a theme that has nothing but a tokenColors array.
std::string TokenTheme(const std::string& rules) { return "{\"tokenColors\": [" + rules + "]}"; }

}  // namespace

TEST(Theme, RealThemeFilesWithCommentsTrailingCommasAndIncludes) {
    const auto plus = LoadScheme(TestDataPath("themes/Dark Plus.json"));
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->name, L"Dark+ (default dark)");
    EXPECT_TRUE(plus->dark);  // no type: by the background's luminance
    EXPECT_EQ(plus->background, Rgb(0x1E1E1E));
    EXPECT_EQ(plus->foreground, Rgb(0xD4D4D4));
    // The expected string colour is #CE9178 at alpha 0xCC/255, about 0.8, mixed over the #1E1E1E
    // background.
    const uint32_t string = BlendColor(Rgb(0x1E1E1E), Rgb(0xCE9178), 0xCC / 255.0);  // this file over its include
    // Expected colour per slot; kUnsetColor means no rule gave the slot a foreground.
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
    // Expects the file's own name as the scheme's name.
    EXPECT_EQ(quiet->name, L"Quiet Light.json");
    EXPECT_FALSE(quiet->dark);
    EXPECT_EQ(quiet->background, Rgb(0xF5F5F5));
    EXPECT_EQ(quiet->foreground, Rgb(0x333333));
    EXPECT_EQ(quiet->tokenColors[int(TokenSlot::Keyword)], Rgb(0x4B69C6));
    EXPECT_EQ(quiet->tokenColors[int(TokenSlot::Link)], Rgb(0x0000FF));
    EXPECT_EQ(quiet->tokenColors[int(TokenSlot::Type)], kUnsetColor);

    // The listing is ordered by name, so "Dark+ ..." comes before "Quiet Light.json".
    const auto listed = ListSchemesIn(TestDataPath("themes/"));
    ASSERT_EQ(listed.size(), 2u);  // the included part lives in a subfolder and is not listed
    EXPECT_EQ(listed[0].name, L"Dark+ (default dark)");
    EXPECT_TRUE(listed[0].dark);
    EXPECT_EQ(listed[1].name, L"Quiet Light.json");
    EXPECT_FALSE(listed[1].dark);
}

TEST(Theme, FilesThatAreNoThemeGiveNoScheme) {
    TempFolder dir;
    std::string binary;
    // 4096 bytes of (i * 7919) mod 251, a spread of byte values that is no JSON text.
    for (int i = 0; i < 4096; ++i) binary.push_back(char(i * 7919 % 251));
    const std::string valid = "{\"colors\": {\"editor.background\": \"#101010\"}}";
    std::string huge = valid;
    // Valid JSON padded with spaces to one byte over kMaxThemeFileBytes, so only the size can
    // reject it; the copy padded to exactly the limit must still load.
    huge.resize(kMaxThemeFileBytes + 1, ' ');
    std::string exact = valid;
    exact.resize(kMaxThemeFileBytes, ' ');
    // Text after the root object, including an unclosed comment, does not stop loading; a
    // truncated string, escape or object, a bad value or an array root does.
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
    // A path with no file behind it gives no scheme rather than an error.
    EXPECT_FALSE(LoadScheme(dir.Wide("missing.json")));
    JsonValue root;
    // Sixty-four nested arrays as a member's value still parse.
    EXPECT_TRUE(ReadThemeJson("{\"a\": " + std::string(64, '[') + std::string(64, ']') + "}", root));
}

// A high surrogate escape followed by a low one joins into one four-byte UTF-8 character; a high
// one followed by anything else, and a lone low one, each become U+FFFD (EF BF BD), and the
// following escape or character is read on its own.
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

// Three hex digits expand by doubling each one; eight digits carry an alpha that is blended over
// base, so "#ff000080" over black gives red 0x80 in the low byte and a zero alpha gives base
// unchanged. Four digits, a missing '#', other lengths and non-hex digits are rejected.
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
        // The colour is compared only when parsing succeeds, since nothing is expected of it on
        // failure.
        uint32_t color = 0;
        EXPECT_EQ(ParseThemeColor(c.text, c.base, color), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(color, c.color) << c.text;
        }
    }
}

// An explicit type decides darkness even against a white background; without a type the
// background's brightness decides. Defaults are 0xFFFFFF/0x333333 for light and 0x1E1E1E/0xD4D4D4
// for dark, and "hc-black" counts as dark. A named colour such as "white" is not accepted, leaving
// a dark default, and an unreadable editor.foreground falls back to "foreground".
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
    // Each case gets its own file name, so no case reads another's file.
    int i = 0;
    for (const auto& c : kCases) {
        const auto scheme = LoadScheme(dir.Write("b" + std::to_string(i++) + ".json", c.json));
        ASSERT_TRUE(scheme) << c.json;
        EXPECT_EQ(scheme->dark, c.dark) << c.json;
        EXPECT_EQ(scheme->background, c.background) << c.json;
        EXPECT_EQ(scheme->foreground, c.foreground) << c.json;
    }
}

// A rule applies to a slot when its scope equals the slot's scope or is a dot-bounded prefix of
// it: "keyword" serves Keyword while "keyword.control" does not, and "keywords" is no match. Of
// two matching rules, the more specific wins whatever their order, and for equal scopes the later
// one wins. A matching rule without a foreground leaves the slot unset and blocks the "storage"
// fallback, which applies only when no keyword rule matches. A scope array is split at commas and
// trimmed, and non-string entries are skipped. Rules without a scope, with a numeric scope or
// without settings change nothing.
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
    // With no token rule for links, textLink.foreground from the colors section fills the Link
    // slot.
    const auto link = LoadScheme(dir.Write("link.json", R"({"colors": {"textLink.foreground": "#00f"}})"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->tokenColors[int(TokenSlot::Link)], kBlue);

    // Only spaces are trimmed, not tabs, and empty items between commas or in empty text are kept.
    EXPECT_EQ(SplitScopeList(""), std::vector<std::string>{""});
    EXPECT_EQ(SplitScopeList(" a ,,b\t"), (std::vector<std::string>{"a", "", "b\t"}));
}

TEST(Theme, IncludeChainsStopAtTheDepthBoundAndInCycles) {
    TempFolder dir;
    // t0 includes t1 ... each file sets its own colour key; the ninth include (t9) is not read.
    for (int i = 0; i <= 10; ++i) {
        // Eleven files, t0 to t10, each including the next and setting its own key k0, k1 and so
        // on.
        dir.Write("t" + std::to_string(i) + ".json", "{\"include\": \"t" + std::to_string(i + 1) +
                                                        ".json\", \"colors\": {\"k" + std::to_string(i) +
                                                        "\": \"#000\"}}");
    }
    // The merged raw content of a file and its includes, before it becomes a scheme; the 0 passed
    // with it is the starting include depth.
    ThemeData data;
    ASSERT_TRUE(LoadThemeFile(dir.Wide("t0.json"), 0, data));
    EXPECT_EQ(data.colors.count("k8"), 1u);
    EXPECT_EQ(data.colors.count("k9"), 0u);

    // The two files include each other; nothing detects the cycle, and only the depth bound ends
    // it.
    dir.Write("cycle-a.json", R"({"include": "cycle-b.json", "tokenColors": [{"scope": "a", "settings": {}}]})");
    dir.Write("cycle-b.json", R"({"include": "cycle-a.json", "name": "B"})");
    ThemeData cycle;
    ASSERT_TRUE(LoadThemeFile(dir.Wide("cycle-a.json"), 0, cycle));
    EXPECT_EQ(cycle.tokenRules.size(), 5u);  // cycle-a read at depths 0, 2, 4, 6 and 8
    // cycle-a sets no name, so the name comes from cycle-b.
    EXPECT_EQ(cycle.name, "B");
}

TEST(Theme, IncludesOutsideTheFolderAreIgnored) {
    TempFolder dir;
    dir.Folder("Themes");
    dir.Folder("Themes/sub");
    dir.Write("outside.json", R"({"colors": {"editor.background": "#ff0000"}})");
    dir.Write("Themes/base.json", R"({"colors": {"editor.background": "#00ff00"}})");
    // An absolute path to a file outside the theme folder, used as one of the include texts.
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
        // Doubles each backslash, so the JSON string decodes back to the include text exactly.
        std::string escaped;
        for (char ch : c.include) {
            if (ch == '\\') escaped += '\\';
            escaped += ch;
        }
        const auto scheme =
            LoadScheme(dir.Write("Themes/i" + std::to_string(i++) + ".json", "{\"include\": \"" + escaped + "\"}"));
        ASSERT_TRUE(scheme) << c.include;
        // An include that is not followed leaves no background, so the default dark 0x1E1E1E
        // shows; a followed one gives base.json's green.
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
    // The broken file, the .txt file and the folder named dir.json all stay out of the listing.
    dir.Write("broken.json", "{");
    dir.Write("not-a-theme.txt", R"({"name": "txt"})");
    dir.Folder("dir.json");
    const auto first = ListSchemesIn(dir.Wide());
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].name, L"Alpha");
    EXPECT_EQ(first[1].name, L"beta");
    // Counters add up over the process, so only the difference between two readings is checked.
    const size_t readBefore = ThemeListWorkSoFar().filesRead;
    const auto again = ListSchemesIn(dir.Wide());
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(ThemeListWorkSoFar().filesRead, readBefore);  // kept, not read again

    // The listing treats a file whose size has changed as changed.
    dir.Write("b.json", R"({"name": "Beta 2", "type": "dark"})");  // another size
    const auto changed = ListSchemesIn(dir.Wide());
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1].name, L"Beta 2");
    // The three .json files (a, b and broken) are read again after one changes; the .txt file and
    // the folder are not counted.
    EXPECT_EQ(ThemeListWorkSoFar().filesRead, readBefore + 3);  // every file is read again
}

// For each case the listing must include the file exactly when LoadScheme succeeds, and give the
// same name and dark flag, including for duplicate keys, includes, a BOM, comments and trailing
// text.
TEST(ThemeListing, AgreesWithTheWholeFile) {
    TempFolder dir;
    dir.Folder("sub");
    dir.Write("sub/base.json", R"({"name": "Base", "type": "light"})");
    const struct {
        const char* file;
        std::string json;
        bool listed;
    } kCases[] = {
        {"typed.json", R"({"name": "Typed", "type": "light"})", true},
        {"unnamed.json", R"({"type": "hc-black"})", true},
        {"pale.json", R"({"colors": {"editor.background": "#f0f0f0"}})", true},
        {"last-colour.json", R"({"colors": {"editor.background": "#202020", "editor.background": "#fafafa"}})", true},
        {"first-name.json", R"({"name": 5, "name": "Second"})", true},
        {"first-colours.json", R"({"colors": 3, "colors": {"editor.background": "#ffffff"}})", true},
        {"empty-name.json", R"({"name": "", "type": "dark"})", true},
        {"child.json", R"({"include": "sub/base.json", "name": "Child", "type": "dark"})", true},
        {"inherits.json", R"({"include": "sub/base.json", "colors": {"editor.background": "#000000"}})", true},
        {"commented.json", "\xEF\xBB\xBF// c\n{/* x */ \"name\": \"Bom\", \"type\": \"dark\",} trailing", true},
        {"unclosed.json", R"({"name": "Unclosed", "type": "dark")", false},
        {"bad-member.json", R"({"name": "Bad", oops})", false},
        {"bad-later.json", R"({"name": "Bad later", "tokenColors": [1, ]x]})", false},
        {"array.json", R"([{"name": "Array"}])", false},
    };
    for (const auto& c : kCases) dir.Write(c.file, c.json);
    const auto listed = ListSchemesIn(dir.Wide());
    for (const auto& c : kCases) {
        const std::wstring path = dir.Wide(c.file);
        const auto whole = LoadScheme(path);
        EXPECT_EQ(bool(whole), c.listed) << c.file;
        // Entries are matched by their full path, not by name.
        const auto entry = std::find_if(listed.begin(), listed.end(), [&](const SchemeEntry& e) { return e.path == path; });
        // ASSERT stops the case before a missing entry would be dereferenced below.
        ASSERT_EQ(entry != listed.end(), c.listed) << c.file;
        // Nothing more to compare for a file that does not load, which the line above has shown is
        // also not listed.
        if (!whole) continue;
        EXPECT_EQ(entry->name, whole->name) << c.file;
        EXPECT_EQ(entry->dark, whole->dark) << c.file;
    }
}

// A theme of the size of a large real one: its name and type at the top, then rules up to the size.
std::string LargeTheme(const std::string& head, size_t bytes, const std::string& tail = "]}") {
    // The head goes before tokenColors, so name and type stand at the very start of the file.
    std::string json = "{" + head + "\"tokenColors\": [";
    // Copies of this rule are added while the text with one more copy and the tail would stay
    // under bytes, so the result ends close to that size.
    const std::string rule = R"({"scope": "keyword.control", "settings": {"foreground": "#c586c0"}}, )";
    while (json.size() + rule.size() + tail.size() < bytes) json += rule;
    // The last rule has no trailing comma, so the default tail closes a valid array and object.
    json += R"({"scope": "string", "settings": {"foreground": "#ce9178"}})";
    return json + tail;
}

TEST(ThemeListing, ReadsOnlyTheStartOfLargeFiles) {
    TempFolder dir;
    const size_t mib = 1024 * 1024;
    dir.Write("big.json", LargeTheme(R"("name": "Big", "type": "dark", )", mib));
    // Its name stands beyond its start: listed under the file's name.
    dir.Write("late-name.json", LargeTheme("", mib, R"(], "name": "Late"})"));
    // Broken at its end: listed, and no scheme once it is read whole.
    dir.Write("broken-end.json", LargeTheme(R"("name": "Broken end", )", mib, "]"));
    // Just over kMaxThemeFileBytes, so it could never be applied.
    dir.Write("too-large.json", LargeTheme(R"("name": "Too large", )", kMaxThemeFileBytes + 100));
    const ThemeListWork before = ThemeListWorkSoFar();
    const auto listed = ListSchemesIn(dir.Wide());
    const ThemeListWork after = ThemeListWorkSoFar();
    EXPECT_EQ(after.filesRead - before.filesRead, 3u);  // the file too large to apply is not opened
    // Each of the three files read costs at most kThemeHeadBytes, whatever its full size.
    EXPECT_LE(after.bytesRead - before.bytesRead, 3 * kThemeHeadBytes);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].name, L"Big");
    EXPECT_TRUE(listed[0].dark);
    EXPECT_EQ(listed[1].name, L"Broken end");
    // The three names are in sorted order, with late-name.json listed under its file name.
    EXPECT_EQ(listed[2].name, L"late-name.json");
    const auto big = LoadScheme(listed[0].path);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->tokenColors[int(TokenSlot::String)], Rgb(0xCE9178));  // the last rule, read whole
    // Its head parsed well enough to list it, but read whole, its missing closing brace fails.
    EXPECT_FALSE(LoadScheme(listed[1].path));
}

TEST(ThemeListing, IsBoundedInFilesAndBytes) {
    TempFolder many;
    // Forty more files than the listing may read, each a small valid theme.
    for (size_t i = 0; i < kMaxListedThemeFiles + 40; ++i)
        many.Write("t" + std::to_string(i) + ".json", "{\"name\": \"T" + std::to_string(i) + "\"}");
    ThemeListWork before = ThemeListWorkSoFar();
    // The listing stops at the cap in both the results it returns and the files it opens.
    EXPECT_EQ(ListSchemesIn(many.Wide()).size(), kMaxListedThemeFiles);
    EXPECT_EQ(ThemeListWorkSoFar().filesRead - before.filesRead, kMaxListedThemeFiles);

    // Files whose starts alone are more than a listing reads in all.
    TempFolder large;
    // Enough files that reading every head would exceed kMaxThemeListingBytes by about twenty
    // heads.
    const size_t count = kMaxThemeListingBytes / kThemeHeadBytes + 20;
    // Each file is a little larger than one head, so every read costs a full kThemeHeadBytes.
    const std::string theme = LargeTheme(R"("type": "dark", )", kThemeHeadBytes + 1000);
    for (size_t i = 0; i < count; ++i) large.Write("l" + std::to_string(i) + ".json", theme);
    before = ThemeListWorkSoFar();
    const size_t listed = ListSchemesIn(large.Wide()).size();
    EXPECT_LE(ThemeListWorkSoFar().bytesRead - before.bytesRead, kMaxThemeListingBytes);
    // The byte budget allows about kMaxThemeListingBytes / kThemeHeadBytes heads, less one for a
    // file cut off by the limit, and still fewer than all the files.
    EXPECT_GE(listed, kMaxThemeListingBytes / kThemeHeadBytes - 1);
    EXPECT_LT(listed, count);
}

TEST(ThemeListing, LongNamesAreCut) {
    TempFolder dir;
    // Far longer than kMaxSchemeNameChars, so the listed name is cut to exactly that many
    // characters.
    const std::string longName(10000, 'x');
    dir.Write("long.json", "{\"name\": \"" + longName + "\", \"type\": \"dark\"}");
    // A character of two units where the cut falls stays whole or goes whole.
    dir.Write("pair.json", "{\"name\": \"" + std::string(kMaxSchemeNameChars - 1, 'a') + "\xF0\x9F\x98\x80\"}");
    // Listed by name: pair.json's run of 'a' sorts before long.json's run of 'x'.
    const auto listed = ListSchemesIn(dir.Wide());
    ASSERT_EQ(listed.size(), 2u);
    // The four-byte character needs two wide units, and the cut would fall between them, so it is
    // dropped whole and the name stays one character short of the limit.
    EXPECT_EQ(listed[0].name, std::wstring(kMaxSchemeNameChars - 1, L'a'));
    EXPECT_EQ(listed[1].name, std::wstring(kMaxSchemeNameChars, L'x'));
    const auto whole = LoadScheme(listed[1].path);
    ASSERT_TRUE(whole);
    // A full load cuts the name the same way as the listing.
    EXPECT_EQ(whole->name, listed[1].name);
    // A setting that holds the whole name, or the name as settings keep it, finds the scheme.
    EXPECT_EQ(FindSchemeIndex(listed, std::wstring(longName.begin(), longName.end()), true), 1);
    // A 127-character run of 'x', as in the comment above, still finds the scheme; the
    // ten-character run below does not.
    EXPECT_EQ(FindSchemeIndex(listed, std::wstring(127, L'x'), true), 1);
    EXPECT_EQ(FindSchemeIndex(listed, std::wstring(10, L'x'), true), -1);
}
