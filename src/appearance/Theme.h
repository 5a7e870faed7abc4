// Theme.h - colour schemes read from the user's theme files.
//
// A theme file is a colour theme in the format of Visual Studio Code ("colors", "tokenColors", "include";
// comments and trailing commas allowed), dropped into the folder "Themes\" next to the plug-in. One file and
// its include chain are read into ThemeData, which becomes a Scheme: page and text colour, the dark flag and
// one colour per token slot, chosen by TextMate scope matching. ListSchemes lists the schemes of the folder
// by name and brightness from the start of each file only, and keeps the list for the process until a file
// changes; FindScheme reads a file whole when its scheme is applied. The file system side (reading a file,
// listing the folder, comparing names; shared with the language files) is defined by ThemeWin32.cpp or, in
// the native build, by ThemePortable.cpp.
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

// Listing reads at most this much of the start of each file (and of each file it includes): a theme gives
// its name, type and page colour near its top, and the rest is read only when the scheme is applied.
constexpr size_t kThemeHeadBytes = 64u * 1024u;
// The listing looks at no more files than this: each costs an open and a read, and a menu of more schemes
// is of no use. Files beyond it are not listed.
constexpr size_t kMaxListedThemeFiles = 256;
// Nor does one listing read more than this in all, includes counted, however large the files are: once it
// is spent, the files left are not listed.
constexpr size_t kMaxThemeListingBytes = 8u * 1024u * 1024u;
// Scheme names are shown in the menu and stored in the settings (whose strings hold 127 characters): a
// longer name is cut to this many characters, when listed, loaded and looked up alike.
constexpr size_t kMaxSchemeNameChars = 100;

// One scheme of the listing: what the menu shows and FindScheme matches, and the file it comes from.
struct SchemeEntry {
    std::wstring name;
    bool dark = false;
    std::wstring path;
};

// What the listings and the schemes applied have read so far in the process, so that tests can bound it
// without timing it.
struct ThemeListWork {
    size_t filesRead = 0;  // by listings, opened and read, includes counted
    size_t bytesRead = 0;  // by listings
    size_t schemesLoaded = 0;  // files read whole by FindScheme
};

// Comment-tolerant, all-or-nothing JSON reader for theme files; fills the notebook reader's JsonValue.
struct ThemeJsonReader {
    std::string_view text;  // the whole input, not owned
    size_t pos = 0;

    void SkipSpace();
    bool ParseString(std::string& out);
    bool ParseValue(JsonValue& value, int depth);
    // The same checks as ParseString and ParseValue, keeping nothing.
    bool SkipString();
    bool SkipValue(int depth);

private:
    bool String(std::string* out);
    bool Value(JsonValue* value, int depth);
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

// A name as schemes show and store it: at most kMaxSchemeNameChars characters, no pair of surrogates split.
std::wstring CutSchemeName(std::wstring name);

// The scheme of one theme file, or empty when the file cannot be read.
std::shared_ptr<Scheme> LoadScheme(const std::wstring& path);

// What the start of a theme file says of its scheme: its name (the file name when it has none) and
// brightness, as LoadScheme would give them, its includes followed. False when the file cannot be read, is
// larger than kMaxThemeFileBytes, or its start already is no theme. The bytes read are added to work;
// budget is what may still be read, and is lessened by what was.
bool ReadSchemeEntry(const std::wstring& path, SchemeEntry& entry, size_t& budget, ThemeListWork& work);

// Every scheme of the plug-in's "Themes\" folder, sorted by name (cached per process).
std::vector<SchemeEntry> ListSchemes();
// The same for a given folder (ending in a separator); the process-wide cache is shared with ListSchemes.
std::vector<SchemeEntry> ListSchemesIn(const std::wstring& folder);
// What the listings and FindScheme have read so far.
ThemeListWork ThemeListWorkSoFar();

// Index into the list of the first entry of that brightness whose name matches ignoring case (cut as
// names are); -1 for none or an empty name.
int FindSchemeIndex(const std::vector<SchemeEntry>& schemes, const std::wstring& name, bool dark);
// The scheme of that entry of ListSchemes, its file read whole (and kept while the folder stays the same);
// empty for an empty name, no such entry, or a file that is no theme after all.
std::shared_ptr<Scheme> FindScheme(const std::wstring& name, bool dark);

// Platform side of the seam.

// One theme file found in the folder.
struct ThemeFileEntry {
    std::wstring path;
    uint32_t writeTimeLow = 0;  // low 32 bits of the last-write time
    uint64_t size = 0;
};

// Reads a whole file of at most maxBytes with one read; false when it cannot be opened, sized or read, is
// larger, or comes up short. Theme files and language files are read with it.
bool ReadFileUpTo(const std::wstring& path, size_t maxBytes, std::string& bytes);
// Reads the first maxBytes of a file (all of a shorter one) with one read and gives its size; false when it
// cannot be opened, sized or read, or comes up short.
bool ReadFileHead(const std::wstring& path, size_t maxBytes, std::string& bytes, uint64_t& fileSize);
// True when the file is missing or holds at most maxBytes; false for a larger one, or one that cannot be sized.
bool FileAtMost(const std::wstring& path, uint64_t maxBytes);
// Full path of the plug-in module itself (the module that holds this code).
std::wstring GetModulePath();
// The plug-in module's own folder, ending in its separator.
std::wstring GetModuleFolder();
// The names (not paths) of the files folder + "*" + extension, not directories, in the system's order: the
// first maxFiles.
std::vector<std::wstring> ListFileNames(const std::wstring& folder, const std::wstring& extension, size_t maxFiles);
// The files folder + "*.json" (not directories), in the system's enumeration order: the first maxFiles.
std::vector<ThemeFileEntry> FindThemeFiles(const std::wstring& folder, size_t maxFiles);
// Below zero when a sorts before b, comparing ordinally and ignoring case.
int CompareNamesIgnoringCase(const std::wstring& a, const std::wstring& b);
