// Theme.h - colour schemes read from the user's theme files.
//
// A theme file is a colour theme in the format of Visual Studio Code ("colors", "tokenColors", "include";
// comments and trailing commas allowed), dropped into the folder "Themes\" next to the plug-in. One file and
// its include chain are read into ThemeData, which becomes a Scheme: page and text colour, the dark flag and
// one colour per token slot, chosen by TextMate scope matching. ListSchemes lists every scheme of the folder
// and keeps them for the process until a file changes. The file system side (reading a file, listing the
// folder, comparing names; shared with the language files) is defined by ThemeWin32.cpp or, in the native
// build, by ThemePortable.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/Json.h"

// The index of a scheme's token colour.
enum class TokenSlot : int {
    Keyword = 0,
    String = 1,
    Comment = 2,
    Number = 3,
    Type = 4,
    Tag = 5,
    Attribute = 6,
    Heading = 7,
    Emphasis = 8,
    Inserted = 9,
    Deleted = 10,
    Link = 11,
};
constexpr int kTokenSlotCount = 12;

// A token colour the scheme does not set: the viewer's own colour stays.
constexpr uint32_t kUnsetColor = 0xFFFFFFFF;

// Colours are COLORREF values (0x00BBGGRR), spelled as 32-bit integers so the native build shares them.
struct Scheme {
    std::wstring name;
    bool dark = false;
    uint32_t background = 0;
    uint32_t foreground = 0;
    uint32_t tokenColors[kTokenSlotCount] = {kUnsetColor, kUnsetColor, kUnsetColor, kUnsetColor,
                                             kUnsetColor, kUnsetColor, kUnsetColor, kUnsetColor,
                                             kUnsetColor, kUnsetColor, kUnsetColor, kUnsetColor};
};

// One element of a theme's tokenColors.
struct TokenRule {
    std::vector<std::string> scopes;  // UTF-8 scope names; an empty one never matches
    std::string foreground;           // colour text, empty when the rule has none
};

// What one theme file and its includes yield (all text UTF-8).
struct ThemeData {
    std::string name;
    std::string type;
    std::map<std::string, std::string> colors;
    std::vector<TokenRule> tokenRules;  // the included files' rules first
};

// Theme files are small; a larger one is not a theme, and the whole file is held in memory at once.
constexpr size_t kMaxThemeFileBytes = 4u * 1024u * 1024u;
// Deeper values fail the read: the reader recurses once per level, and no theme nests this deep.
constexpr int kMaxThemeJsonDepth = 64;
// Includes beyond this depth are not followed, which also ends an include cycle.
constexpr int kMaxThemeIncludeDepth = 8;

// Comment-tolerant, all-or-nothing JSON reader for theme files; fills the notebook reader's JsonValue.
struct ThemeJsonReader {
    std::string_view text;  // the whole input, not owned
    size_t pos = 0;

    void SkipSpace();
    bool ParseString(std::string& out);
    bool ParseValue(JsonValue& value, int depth);
};

// Reads a whole theme file source into root (skipping a UTF-8 byte-order mark); false on any syntax error.
bool ReadThemeJson(std::string_view text, JsonValue& root);

// Splits a comma-separated scope list; pieces lose their outer spaces and empty pieces stay.
std::vector<std::string> SplitScopeList(std::string_view text);

// Reads the file and its include chain into data. Includes are looked up relative to the including file
// and are ignored when they would leave the folder of the file loaded at depth 0.
bool LoadThemeFile(const std::wstring& path, int depth, ThemeData& data);

// Parses "#rgb", "#rrggbb" or "#rrggbbaa" (the alpha drawn over base) into a COLORREF.
bool ParseThemeColor(std::string_view text, uint32_t base, uint32_t& color);

// The scheme of one theme file, or empty when the file cannot be read.
std::shared_ptr<Scheme> LoadScheme(const std::wstring& path);

// Every scheme of the plug-in's "Themes\" folder, sorted by name (cached per process).
std::vector<std::shared_ptr<Scheme>> ListSchemes();
// The same for a given folder (ending in a separator); the process-wide cache is shared with ListSchemes.
std::vector<std::shared_ptr<Scheme>> ListSchemesIn(const std::wstring& folder);

// The first listed scheme of that brightness whose name matches ignoring case; empty for an empty name.
std::shared_ptr<Scheme> FindScheme(const std::wstring& name, bool dark);

// Platform side of the seam.

// One theme file found in the folder.
struct ThemeFileEntry {
    std::wstring path;
    uint32_t writeTimeLow = 0;  // low 32 bits of the last-write time
    uint32_t sizeLow = 0;       // low 32 bits of the size
};

// Reads a whole file of at most maxBytes with one read; false when it cannot be opened, sized or read, is
// larger, or comes up short. Theme files and language files are read with it.
bool ReadFileUpTo(const std::wstring& path, size_t maxBytes, std::string& bytes);
// Full path of the plug-in module itself (the module that holds this code).
std::wstring GetModulePath();
// The plug-in module's own folder, ending in its separator.
std::wstring GetModuleFolder();
// The names (not paths) of the files folder + "*" + extension, not directories, in the system's order.
std::vector<std::wstring> ListFileNames(const std::wstring& folder, const std::wstring& extension);
// The files folder + "*.json" (not directories), in the system's enumeration order.
std::vector<ThemeFileEntry> FindThemeFiles(const std::wstring& folder);
// Below zero when a sorts before b, comparing ordinally and ignoring case.
int CompareNamesIgnoringCase(const std::wstring& a, const std::wstring& b);
