/*
 * Reads colour themes written as JSON with comments and trailing commas, and turns them into
 * schemes for the viewer. A full load parses each file into a JsonValue tree, takes its name,
 * type, colours and token rules, and merges them over those of its include chain, which is bounded
 * in depth and kept below the first file's folder; LoadScheme then picks each token slot's colour
 * by the closest scope match. Listing reads only the start of each file through ReadThemeHeadText,
 * within one byte budget for the whole folder, and keeps the result in a process-wide cache keyed
 * by the folder's file signature. FindScheme loads a listed scheme by name and brightness and
 * keeps the last few it loaded until the listing changes.
 */
#include "appearance/Theme.h"

#include <algorithm>

#include "appearance/Color.h"
#include "document/TextFile.h"

namespace {

bool IsThemeSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The reader takes a number as any run of these bytes and checks its shape no further, so "1e+-."
// reads as a number; only the value's kind is kept, never its amount.
bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }

// Gives -1 for any byte that is not a hexadecimal digit, which ParseThemeColor and ReadHexUpTo4
// both test for before using the result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// pos must not exceed text.size(), or the unsigned difference wraps and the size test passes;
// every caller either passes 0 or has checked pos first.
bool StartsWithAt(std::string_view text, size_t pos, std::string_view word) {
    return text.size() - pos >= word.size() && text.compare(pos, word.size(), word) == 0;
}

// Reads up to four hexadecimal digits at pos (stopping at the first other byte) and moves past them all.
uint32_t ReadHexUpTo4(std::string_view text, size_t& pos) {
    const size_t count = std::min<size_t>(4, text.size() - pos);
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        const int digit = HexDigit(text[pos + i]);
        if (digit < 0) break;
        value = value << 4 | uint32_t(digit);
    }
    // pos moves by count even when a non-digit stopped the value early: for "12G4" the value is
    // 0x12, and pos still moves four bytes, past the G.
    pos += count;
    return value;
}

const std::string* FindString(const JsonValue& object, std::string_view key) {
    const JsonValue& value = object.Find(key);
    // Null when the member found is not a string, so a "name" given as a number counts as no name
    // at all.
    return value.kind == JsonKind::String ? &value.text : nullptr;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The path up to and including its last separator.
std::wstring FolderOf(const std::wstring& path) {
    // Keeps the trailing separator so that a file name can be appended: "a\b\c.json" gives "a\b\",
    // and a bare file name gives an empty folder.
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// An include names a file relative to the including one. It resolves to root + the returned relative path,
// or to nothing when it is absolute (a drive, a UNC path, a leading separator, any colon) or climbs above
// the root: a theme dropped into the folder must not make the viewer read files outside it.
bool ResolveInclude(const std::wstring& relativeDir, const std::wstring& include, std::wstring& resolved) {
    // The colon test also catches a drive letter placed after a relative start, such as "x\C:\y",
    // since no part of the include may carry one.
    if (include.empty() || IsSeparator(include[0]) || include.find(L':') != std::wstring::npos) return false;
    std::vector<std::wstring> segments;
    auto addSegments = [&segments](const std::wstring& text) {
        size_t start = 0;
        // Runs up to start == size so that the piece after the last separator is taken; a text
        // ending in a separator leaves an empty last piece, which is skipped.
        while (start <= text.size()) {
            size_t end = start;
            while (end < text.size() && !IsSeparator(text[end])) ++end;
            std::wstring segment = text.substr(start, end - start);
            start = end + 1;
            if (segment.empty() || segment == L".") continue;
            // A segment of only dots and spaces other than ".." fails the whole include, as does
            // ".." with nothing left to remove; "." alone was skipped above, but ". " lands here
            // and fails.
            if (segment.find_first_not_of(L". ") == std::wstring::npos) {
                // Windows drops trailing dots and spaces, so ".. " and "..." would also climb.
                if (segment != L".." || segments.empty()) return false;
                segments.pop_back();
                continue;
            }
            segments.push_back(std::move(segment));
        }
        return true;
    };
    // The including file's folder is walked first, so ".." counts against the path below the root:
    // from "sub\" the include "..\base.json" resolves to "base.json", while "..\..\base.json"
    // fails. An include that leaves no segment, such as ".", fails too.
    if (!addSegments(relativeDir) || !addSegments(include) || segments.empty()) return false;
    resolved.clear();
    for (size_t i = 0; i < segments.size(); ++i) {
        // Segments are joined with backslashes, whatever separator the include used.
        if (i) resolved += L'\\';
        resolved += segments[i];
    }
    return true;
}

// The contribution of one file, taken out of its parse tree so the tree is gone before its include is read.
struct ThemeFilePart {
    // The has-flags tell an absent member from one given as an empty string, so an include's value
    // is replaced only by members this file really has.
    bool hasInclude = false, hasName = false, hasType = false;
    std::string name, type, includeText;
    std::vector<std::pair<std::string, std::string>> colors;
    std::vector<TokenRule> rules;
};

// Only the first "colors" member is taken, and only its string values, which are moved out of the
// tree because the tree is dropped right after. Each "tokenColors" element needs a "settings"
// member to count. A string scope is split on commas, and an array's strings are split and joined
// into one list. A missing or other scope becomes one empty scope, which BestRule never matches.
void TakeThemeFilePart(JsonValue& root, ThemeFilePart& part) {
    if (const std::string* include = FindString(root, "include")) {
        part.hasInclude = true;
        part.includeText = *include;
    }
    if (const std::string* name = FindString(root, "name")) {
        part.hasName = true;
        part.name = *name;
    }
    if (const std::string* type = FindString(root, "type")) {
        part.hasType = true;
        part.type = *type;
    }
    for (JsonMember& colors : root.members) {
        if (colors.key != "colors") continue;
        for (JsonMember& member : colors.value.members) {
            if (member.value.kind == JsonKind::String) {
                part.colors.emplace_back(std::move(member.key), std::move(member.value.text));
            }
        }
        break;
    }
    const JsonValue& tokenColors = root.Find("tokenColors");
    for (const JsonValue& element : tokenColors.items) {
        bool hasSettings = false;
        for (const JsonMember& member : element.members) hasSettings |= member.key == "settings";
        if (!hasSettings) continue;
        TokenRule rule;
        const JsonValue& scope = element.Find("scope");
        if (scope.kind == JsonKind::String) {
            rule.scopes = SplitScopeList(scope.text);
        } else if (scope.kind == JsonKind::Array) {
            for (const JsonValue& item : scope.items) {
                if (item.kind != JsonKind::String) continue;
                for (std::string& piece : SplitScopeList(item.text)) rule.scopes.push_back(std::move(piece));
            }
        } else {
            rule.scopes.emplace_back();
        }
        // A rule with no string foreground keeps an empty one, which ParseThemeColor rejects; such
        // a rule can still win its slot in LoadScheme and so leave the slot unset.
        if (const std::string* foreground = FindString(element.Find("settings"), "foreground")) {
            rule.foreground = *foreground;
        }
        part.rules.push_back(std::move(rule));
    }
}

// root: the folder of the depth-0 file; relativePath: this file's path below it.
bool LoadThemeFileUnder(const std::wstring& root, const std::wstring& relativePath, int depth, ThemeData& data) {
    // Depth counts includes from the first file; past kMaxThemeIncludeDepth the file is refused,
    // which also ends a chain of files that include each other.
    if (depth > kMaxThemeIncludeDepth) return false;
    ThemeFilePart part;
    {
        // The tree lives only in this block, so at most one file's tree is alive while the include
        // chain is read.
        std::string bytes;
        if (!ReadFileUpTo(root + relativePath, kMaxThemeFileBytes, bytes)) return false;
        JsonValue tree;
        if (!ReadThemeJson(bytes, tree) || tree.kind != JsonKind::Object) return false;
        TakeThemeFilePart(tree, part);
    }
    std::wstring includePath;
    // The include is resolved from this file's folder below the root, so the climb check is
    // measured against the first file's folder, not the including file's.
    if (part.hasInclude && ResolveInclude(FolderOf(relativePath), Utf8ToWide(part.includeText), includePath)) {
        LoadThemeFileUnder(root, includePath, depth + 1, data);  // a missing include changes nothing
    }
    // The include was merged first, so this file's name, type and colour keys overwrite its
    // values, while keys this file lacks keep the include's.
    if (part.hasName) data.name = std::move(part.name);
    if (part.hasType) data.type = std::move(part.type);
    for (auto& [key, value] : part.colors) data.colors[key] = std::move(value);
    // Rules are appended after the include's, and BestRule prefers the later of two equal matches,
    // so the including file wins a tie.
    for (TokenRule& rule : part.rules) data.tokenRules.push_back(std::move(rule));
    return true;
}

// Holds up to three scopes per slot, tried in order; entries not written are null and end the
// list.
struct SlotScopes {
    const char* scopes[3];
};
// Indexed by slot number as LoadScheme walks it, so its order is the order of the slots.
const SlotScopes kTokenSlotScopes[kTokenSlotCount] = {
    {{"keyword", "storage"}},
    {{"string"}},
    {{"comment"}},
    {{"constant.numeric"}},
    {{"entity.name.type", "storage.type", "support.type"}},
    {{"entity.name.tag"}},
    {{"entity.other.attribute-name", "entity.other"}},
    {{"markup.heading", "entity.name.section"}},
    {{"markup.italic"}},
    {{"markup.inserted"}},
    {{"markup.deleted"}},
    {{"markup.underline.link", "string.other.link"}},
};

// The rule whose scope matches the slot scope most closely (the later one among equals), or null.
const TokenRule* BestRule(const std::vector<TokenRule>& rules, std::string_view slotScope) {
    // A scope matches when it equals the slot scope or is a prefix of it ending at a dot. For
    // "entity.name.type", "entity.name" matches, "entity.na" does not, and "entity.name" loses to
    // "entity.name.type". The < test lets a later rule of the same length replace an earlier one.
    const TokenRule* best = nullptr;
    size_t bestLength = 0;
    for (const TokenRule& rule : rules) {
        for (const std::string& scope : rule.scopes) {
            if (scope.empty() || scope.size() < bestLength) continue;
            const bool matches = slotScope == scope || (slotScope.size() > scope.size() &&
                                                        slotScope.compare(0, scope.size(), scope) == 0 &&
                                                        slotScope[scope.size()] == '.');
            if (matches) {
                best = &rule;
                bestLength = scope.size();
            }
        }
    }
    return best;
}

bool ParseColorEntry(const ThemeData& data, const char* key, uint32_t base, uint32_t& color) {
    // False when the key is missing or its text is not a colour; color is then left unchanged, so
    // the caller's default stands.
    const auto found = data.colors.find(key);
    return found != data.colors.end() && ParseThemeColor(found->second, base, color);
}

// The page colour and brightness of a scheme from its type and its "editor.background" text (null when it
// has none): a type of light or dark decides, any other the colour's luminance.
void DecideBrightness(const std::string& type, const std::string* backgroundText, uint32_t& background, bool& dark) {
    const bool typeLight = type == "light" || type == "hc-light";
    const bool typeDark = type == "dark" || type == "hc-black";
    if (!backgroundText || !ParseThemeColor(*backgroundText, 0, background)) {
        // A missing or unreadable background falls back to white for a light type, and to 0x1E1E1E
        // for every other type, including none.
        background = typeLight ? 0xFFFFFF : 0x1E1E1E;
    }
    if (typeDark || typeLight) {
        dark = typeDark;
    } else {
        const uint32_t b = background;
        // The low byte holds the first digit pair, as ParseThemeColor stores it. For 0x1E1E1E each
        // byte is 30 and the weighted sum is 30 * 1000 / 1000 = 30, which is dark; for 0xFFFFFF it
        // is 255, which is light.
        const uint32_t luminance = ((b & 0xFF) * 299 + (b >> 8 & 0xFF) * 587 + (b >> 16 & 0xFF) * 114) / 1000;
        dark = luminance < 128;
    }
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    // The whole path when it has no separator.
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// What the start of one theme file gives its scheme's entry: the first "name", "type" and "include"
// members (when they are strings, as LoadThemeFile takes them) and the last "editor.background" of the
// first "colors".
struct ThemeHead {
    // Each has-flag marks a member that was read, so an empty string still overrides an include.
    bool hasName = false, hasType = false, hasInclude = false, hasBackground = false;
    std::string name, type, include, background;
};

// Reads the members of the root object in text, the start of a file or all of it (whole). A syntax error
// fails as the full reader would; where a start ends inside a member, the members before it are what the
// start gives.
bool ReadThemeHeadText(std::string_view text, bool whole, ThemeHead& head) {
    ThemeJsonReader reader;
    reader.text = text;
    // Skips the same three leading bytes as ReadThemeJson, so both readers see the same text.
    reader.pos = StartsWithAt(text, 0, "\xEF\xBB\xBF") ? 3 : 0;
    // Where a start breaks off, it is taken as far as its whole members go: only the whole file can tell
    // whether a value that reaches its end is broken.
    reader.SkipSpace();
    // An empty or all-space start succeeds with nothing, while an empty whole file fails, as the
    // full reader does.
    if (reader.pos >= text.size()) return !whole;
    // A root that is not an object fails in either mode, since LoadThemeFileUnder refuses it too.
    if (text[reader.pos] != '{') return false;
    ++reader.pos;
    bool seenName = false, seenType = false, seenInclude = false, seenColors = false;
    ThemeHead found;
    // head is written only through keep, so every false return leaves the caller's head as it was.
    auto keep = [&]() {
        head = found;
        return true;
    };
    for (;;) {
        reader.SkipSpace();
        if (reader.pos >= text.size()) return whole ? false : keep();
        if (text[reader.pos] == '}') return keep();
        if (text[reader.pos] != '"') return false;
        std::string key;
        // String fails only when the text ends inside the key, so in a start this means the key
        // was cut off.
        if (!reader.ParseString(key)) return whole ? false : keep();
        reader.SkipSpace();
        if (reader.pos >= text.size()) return whole ? false : keep();
        // Anything other than a colon after a whole key is a syntax error, even in a start.
        if (text[reader.pos] != ':') return false;
        ++reader.pos;
        reader.SkipSpace();
        const bool isString = reader.pos < text.size() && text[reader.pos] == '"';
        // seen points at the flag of one of the three header keys; only the first occurrence of
        // each counts, and only when its value is a string.
        bool* seen = key == "name" ? &seenName : key == "type" ? &seenType : key == "include" ? &seenInclude : nullptr;
        bool read;
        if (seen && !*seen && isString) {
            std::string value;
            read = reader.ParseString(value);
            if (read) {
                (key == "name" ? found.name : key == "type" ? found.type : found.include) = std::move(value);
                (key == "name" ? found.hasName : key == "type" ? found.hasType : found.hasInclude) = true;
            }
        } else if (key == "colors" && !seenColors && reader.pos < text.size() && text[reader.pos] == '{') {
            // Walks the colours' members for the page colour, skipping every other value.
            ++reader.pos;
            // Stays false unless the colours object closes, so a cut-off colours object ends the
            // head with the members before it.
            read = false;
            for (;;) {
                reader.SkipSpace();
                if (reader.pos >= text.size()) break;
                if (text[reader.pos] == '}') {  // no colours, or a comma before the brace
                    ++reader.pos;
                    read = true;
                    break;
                }
                std::string colorKey;
                if (text[reader.pos] != '"' || !reader.ParseString(colorKey)) break;
                reader.SkipSpace();
                if (reader.pos >= text.size() || text[reader.pos] != ':') break;
                ++reader.pos;
                reader.SkipSpace();
                // Each later editor.background overwrites the earlier one, so the last one in the
                // first colours object counts.
                if (colorKey == "editor.background" && reader.pos < text.size() && text[reader.pos] == '"') {
                    std::string value;
                    if (!reader.ParseString(value)) break;
                    found.background = std::move(value);
                    found.hasBackground = true;
                } else if (!reader.SkipValue(2)) {
                    break;
                }
                reader.SkipSpace();
                if (reader.pos < text.size() && text[reader.pos] == ',') {
                    ++reader.pos;
                    continue;
                }
                // Neither a comma nor a closing brace after a colour leaves read false.
                if (reader.pos < text.size() && text[reader.pos] == '}') {
                    ++reader.pos;
                    read = true;
                }
                break;
            }
            if (!read) return whole ? false : keep();
        } else {
            // The values of other keys are skipped at the depth of a root member. So are a later
            // "colors" and header keys that repeat or are not strings.
            read = reader.SkipValue(1);
        }
        // The flags are set whether or not the value was a string, so a "name" first given as a
        // number hides any later string "name".
        if (seen) *seen = true;
        if (key == "colors") seenColors = true;
        if (!read) return whole ? false : keep();
        reader.SkipSpace();
        if (reader.pos < text.size() && text[reader.pos] == ',') {
            ++reader.pos;
            continue;
        }
        // Bytes after the root's closing brace are not looked at, as in ReadThemeJson.
        if (reader.pos < text.size() && text[reader.pos] == '}') return keep();
        // In a start, text that ends right after a value was cut off; any other byte there is a
        // syntax error in both modes.
        return whole ? false : (reader.pos >= text.size() ? keep() : false);
    }
}

// The head of the file at root + relativePath merged over those of its includes, as LoadThemeFileUnder
// merges whole files; false when this file gives none.
bool ReadThemeHeadUnder(const std::wstring& root, const std::wstring& relativePath, int depth, ThemeHead& head,
                        size_t& budget, ThemeListWork& work) {
    // budget is shared by every file of the listing and its includes; once it reaches 0, no
    // further file is read.
    if (depth > kMaxThemeIncludeDepth || budget == 0) return false;
    std::string bytes;
    uint64_t size = 0;
    // Reads at most kThemeHeadBytes, or less when the budget is lower, and learns the file's full
    // size.
    const bool readable = ReadFileHead(root + relativePath, std::min(kThemeHeadBytes, budget), bytes, size);
    ++work.filesRead;
    work.bytesRead += bytes.size();
    // The bytes read are charged even when the file then fails, and the min keeps the budget from
    // wrapping.
    budget -= std::min(budget, bytes.size());
    // A file too large for LoadScheme is refused here too, so the listing offers nothing that
    // cannot be applied.
    if (!readable || size > kMaxThemeFileBytes) return false;
    ThemeHead own;
    // The text is read as a whole file only when the bytes read cover all of it.
    if (!ReadThemeHeadText(bytes, bytes.size() == size, own)) return false;
    std::wstring includePath;
    if (own.hasInclude && ResolveInclude(FolderOf(relativePath), Utf8ToWide(own.include), includePath)) {
        // head is filled by the include first and then overwritten by this file's own fields, the
        // same order as the full merge.
        ReadThemeHeadUnder(root, includePath, depth + 1, head, budget, work);  // a missing include changes nothing
    }
    if (own.hasName) head.name = std::move(own.name), head.hasName = true;
    if (own.hasType) head.type = std::move(own.type), head.hasType = true;
    if (own.hasBackground) head.background = std::move(own.background), head.hasBackground = true;
    return true;
}

struct LoadedScheme {
    std::wstring path;
    std::shared_ptr<Scheme> scheme;
};

// Schemes applied while the folder stays the same are kept, so that applying one again reads nothing: a
// light and a dark one at a time, and a few more for viewers that differ.
constexpr size_t kKeptLoadedSchemes = 4;

struct SchemeListCache {
    // Each file's path, write time and size, one line per file; the cached lists stand while this
    // is unchanged.
    std::wstring signature;
    std::vector<SchemeEntry> schemes;
    // Reading counters, kept across listings and never reset.
    ThemeListWork work;
    std::vector<LoadedScheme> loaded;  // the most recently applied last
};

// Process-wide and never freed before unload; only the UI thread lists schemes, so it has no lock.
SchemeListCache& TheSchemeListCache() {
    // Allocated once and never deleted, so no destructor runs for it at process exit.
    static SchemeListCache* cache = new SchemeListCache();
    return *cache;
}

}  // namespace

// Skips spaces, line comments and block comments; a block comment without its close runs to the
// end of the text, which the caller then takes as a cut-off value.
void ThemeJsonReader::SkipSpace() {
    while (pos < text.size()) {
        const char c = text[pos];
        if (IsThemeSpace(c)) {
            ++pos;
        } else if (c == '/' && text.size() - pos >= 2 && text[pos + 1] == '/') {
            while (pos < text.size() && text[pos] != '\n') ++pos;
        } else if (c == '/' && text.size() - pos >= 2 && text[pos + 1] == '*') {
            const size_t close = text.find("*/", pos + 2);
            pos = close == std::string_view::npos ? text.size() : close + 2;
        } else {
            return;
        }
    }
}

// A null target makes String and Value check the text and pass over it without keeping it.
bool ThemeJsonReader::ParseString(std::string& out) { return String(&out); }

bool ThemeJsonReader::SkipString() { return String(nullptr); }

bool ThemeJsonReader::ParseValue(JsonValue& value, int depth) { return Value(&value, depth); }

bool ThemeJsonReader::SkipValue(int depth) { return Value(nullptr, depth); }

// Reads a string at pos into out, or over it when out is null.
bool ThemeJsonReader::String(std::string* out) {
    // pos starts at the opening quote; plain runs are copied whole between escapes.
    ++pos;
    while (pos < text.size()) {
        size_t run = pos;
        while (run < text.size() && text[run] != '"' && text[run] != '\\') ++run;
        if (out) out->append(text.data() + pos, run - pos);
        pos = run;
        // The text ended before the closing quote.
        if (pos >= text.size()) return false;
        if (text[pos] == '"') {
            ++pos;
            return true;
        }
        // A backslash as the last byte fails.
        if (pos + 1 >= text.size()) return false;
        const char escape = text[pos + 1];
        pos += 2;
        // When skipping, escapes are decoded into a throwaway string, so both paths fail the same
        // texts.
        std::string ignored;
        std::string& into = out ? *out : ignored;
        switch (escape) {
            case 'b': into.push_back('\b'); break;
            case 'f': into.push_back('\f'); break;
            case 'n': into.push_back('\n'); break;
            case 'r': into.push_back('\r'); break;
            case 't': into.push_back('\t'); break;
            case 'u': {
                if (text.size() - pos < 4) return false;
                const uint32_t unit = ReadHexUpTo4(text, pos);
                AppendUtf8(into, JsonEscapeCodePoint(text, pos, unit));
                break;
            }
            default: into.push_back(escape); break;
        }
    }
    return false;
}

// Reads a value at pos into value, or over it when value is null; the checks are the same either way.
bool ThemeJsonReader::Value(JsonValue* value, int depth) {
    SkipSpace();
    // The depth limit is checked for every value, scalars too, so a string nested one level too
    // deep fails like a container.
    if (pos >= text.size() || depth > kMaxThemeJsonDepth) return false;
    const char c = text[pos];
    if (c == '[' || c == '{') {
        const bool isArray = c == '[';
        const char close = isArray ? ']' : '}';
        if (value) value->kind = isArray ? JsonKind::Array : JsonKind::Object;
        ++pos;
        for (;;) {
            SkipSpace();
            if (pos >= text.size()) return false;
            if (text[pos] == close) {  // an empty container, or a comma before the bracket
                ++pos;
                return true;
            }
            // The skip path builds no JsonValue for array items.
            if (isArray && !value) {
                if (!Value(nullptr, depth + 1)) return false;
            } else if (isArray) {
                JsonValue item;
                if (!Value(&item, depth + 1)) return false;
                value->items.push_back(std::move(item));
            } else {
                // Object keys must be strings; duplicate keys are all kept, in the order written.
                if (text[pos] != '"') return false;
                JsonMember member;
                if (!String(value ? &member.key : nullptr)) return false;
                SkipSpace();
                if (pos >= text.size() || text[pos] != ':') return false;
                ++pos;
                if (!Value(value ? &member.value : nullptr, depth + 1)) return false;
                if (value) value->members.push_back(std::move(member));
            }
            SkipSpace();
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            if (pos < text.size() && text[pos] == close) {
                ++pos;
                return true;
            }
            return false;
        }
    }
    if (c == '"') {
        if (!value) return String(nullptr);
        value->kind = JsonKind::String;
        return String(&value->text);
    }
    // Only the word's bytes are checked and what follows is judged by the caller, so "trueX"
    // inside a container fails at the X.
    if (StartsWithAt(text, pos, "true") || StartsWithAt(text, pos, "false")) {
        if (value) value->kind = JsonKind::Bool;
        pos += text[pos] == 't' ? 4 : 5;
        return true;
    }
    if (StartsWithAt(text, pos, "null")) {
        if (value) value->kind = JsonKind::Null;
        pos += 4;
        return true;
    }
    // Numbers keep only their kind; their digits are passed over.
    if (!IsNumberByte(c)) return false;
    while (pos < text.size() && IsNumberByte(text[pos])) ++pos;
    if (value) value->kind = JsonKind::Number;
    return true;
}

// Any kind of root value is accepted, and bytes after it are not checked; LoadThemeFileUnder
// itself requires an object.
bool ReadThemeJson(std::string_view text, JsonValue& root) {
    ThemeJsonReader reader;
    reader.text = text;
    reader.pos = StartsWithAt(text, 0, "\xEF\xBB\xBF") ? 3 : 0;
    return reader.ParseValue(root, 0);
}

// Splits on commas and trims only spaces, keeping empty pieces: "a, ,b" gives "a", "" and "b", and
// empty text gives one empty piece. A scope with a space inside, such as "source.js string", is
// kept whole, so it never matches a slot scope, since none of them has a space.
std::vector<std::string> SplitScopeList(std::string_view text) {
    std::vector<std::string> scopes;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        scopes.emplace_back(piece);
        if (comma == std::string_view::npos) return scopes;
        start = comma + 1;
    }
}

bool LoadThemeFile(const std::wstring& path, int depth, ThemeData& data) {
    // The file's folder becomes the root that includes may not leave; a path without a separator
    // has an empty root.
    const std::wstring root = FolderOf(path);
    return LoadThemeFileUnder(root, path.substr(root.size()), depth, data);
}

bool ParseThemeColor(std::string_view text, uint32_t base, uint32_t& color) {
    // Accepts "#rgb", "#rrggbb" and "#rrggbbaa": at least three digits, all of them hexadecimal.
    if (text.size() < 4 || text[0] != '#') return false;
    std::string digits(text.substr(1));
    for (char c : digits) {
        if (HexDigit(c) < 0) return false;
    }
    // Three digits are doubled: "#abc" becomes "aabbcc", which is stored as 0xCCBBAA with the
    // first pair in the low byte.
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6 && digits.size() != 8) return false;
    auto byteAt = [&digits](size_t i) { return uint32_t(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1])); };
    const uint32_t parsed = byteAt(0) | byteAt(2) << 8 | byteAt(4) << 16;
    // An eight-digit colour passes its last pair divided by 255 to BlendColor, with base as the
    // other colour; "#rgba" is rejected, since four digits pass no length test.
    color = digits.size() == 8 ? BlendColor(base, parsed, double(byteAt(6)) / 255.0) : parsed;
    return true;
}

std::wstring CutSchemeName(std::wstring name) {
    if (name.size() <= kMaxSchemeNameChars) return name;
    size_t cut = kMaxSchemeNameChars;
    // Cuts in UTF-16 units and steps back one when the last kept unit opens a surrogate pair, so
    // the name never ends in half a character.
    if (name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF) --cut;  // the first half of a pair
    name.resize(cut);
    name.shrink_to_fit();
    return name;
}

std::shared_ptr<Scheme> LoadScheme(const std::wstring& path) {
    ThemeData data;
    // Null only when the first file cannot be read or parsed; a failing include still gives a
    // scheme.
    if (!LoadThemeFile(path, 0, data)) return nullptr;
    auto scheme = std::make_shared<Scheme>();
    scheme->name = CutSchemeName(!data.name.empty() ? Utf8ToWide(data.name) : FileNameOf(path));
    const auto background = data.colors.find("editor.background");
    DecideBrightness(data.type, background != data.colors.end() ? &background->second : nullptr,
                     scheme->background, scheme->dark);
    // The default foregrounds depend on brightness; "editor.foreground", else "foreground",
    // replaces them, each blended over the page colour.
    scheme->foreground = scheme->dark ? 0xD4D4D4 : 0x333333;
    uint32_t foreground = 0;
    if (ParseColorEntry(data, "editor.foreground", scheme->background, foreground) ||
        ParseColorEntry(data, "foreground", scheme->background, foreground)) {
        scheme->foreground = foreground;
    }
    // Each slot tries its scopes in order; the first scope that any rule matches decides, even
    // when that rule's foreground is not a colour, and the later scopes are not tried.
    for (int slot = 0; slot < kTokenSlotCount; ++slot) {
        for (const char* slotScope : kTokenSlotScopes[slot].scopes) {
            if (!slotScope) break;
            const TokenRule* rule = BestRule(data.tokenRules, slotScope);
            if (!rule) continue;
            uint32_t color = 0;
            if (ParseThemeColor(rule->foreground, scheme->background, color)) scheme->tokenColors[slot] = color;
            break;
        }
    }
    uint32_t& link = scheme->tokenColors[int(TokenSlot::Link)];
    uint32_t linkColor = 0;
    // The link slot falls back to "textLink.foreground" only while no rule has set it.
    if (link == kUnsetColor && ParseColorEntry(data, "textLink.foreground", scheme->background, linkColor)) {
        link = linkColor;
    }
    return scheme;
}

bool ReadSchemeEntry(const std::wstring& path, SchemeEntry& entry, size_t& budget, ThemeListWork& work) {
    const std::wstring root = FolderOf(path);
    ThemeHead head;
    // Uses the same name and brightness rules as LoadScheme, taken from the heads alone; the page
    // colour itself is not kept.
    if (!ReadThemeHeadUnder(root, path.substr(root.size()), 0, head, budget, work)) return false;
    entry.path = path;
    entry.name = CutSchemeName(!head.name.empty() ? Utf8ToWide(head.name) : FileNameOf(path));
    uint32_t background = 0;
    DecideBrightness(head.type, head.hasBackground ? &head.background : nullptr, background, entry.dark);
    return true;
}

std::vector<SchemeEntry> ListSchemesIn(const std::wstring& folder) {
    const std::vector<ThemeFileEntry> files = FindThemeFiles(folder, kMaxListedThemeFiles);
    // The signature lists each file's path, low write time and size, so a listing whose files
    // agree in all three reads no file at all.
    std::wstring signature;
    for (const ThemeFileEntry& file : files) {
        signature += file.path;
        signature += L'|';
        signature += std::to_wstring(file.writeTimeLow);
        signature += L'|';
        signature += std::to_wstring(uint32_t(file.size));
        signature += L'\n';
    }
    SchemeListCache& cache = TheSchemeListCache();
    // An unchanged folder returns the cached list without reading; a changed one drops both the
    // list and the loaded schemes.
    if (signature == cache.signature) return cache.schemes;
    cache.signature = std::move(signature);
    cache.schemes.clear();
    cache.loaded.clear();
    // One budget of kMaxThemeListingBytes covers all files of the listing together with their
    // includes.
    size_t budget = kMaxThemeListingBytes;
    for (const ThemeFileEntry& file : files) {
        // A file too large to be applied is not offered; nor is any whose start the listing's bytes left
        // would no longer cover.
        if (file.size > kMaxThemeFileBytes) continue;
        // The loop stops at the first file whose start no longer fits, so later files are not
        // offered even when smaller; a file that fails to read still spends its bytes.
        if (budget < std::min<uint64_t>(file.size, kThemeHeadBytes)) break;
        SchemeEntry entry;
        if (ReadSchemeEntry(file.path, entry, budget, cache.work)) cache.schemes.push_back(std::move(entry));
    }
    // The sort is stable, so names equal apart from case keep the folder's order.
    std::stable_sort(cache.schemes.begin(), cache.schemes.end(), [](const SchemeEntry& a, const SchemeEntry& b) {
        return CompareNamesIgnoringCase(a.name, b.name) < 0;
    });
    return cache.schemes;
}

// Themes are read from the Themes folder next to the module.
std::vector<SchemeEntry> ListSchemes() { return ListSchemesIn(GetModuleFolder() + L"Themes\\"); }

// Totals since the process started, across every listing.
ThemeListWork ThemeListWorkSoFar() { return TheSchemeListCache().work; }

int FindSchemeIndex(const std::vector<SchemeEntry>& schemes, const std::wstring& name, bool dark) {
    if (name.empty()) return -1;
    // The wanted name is cut like the listed ones, so a saved long name still finds its scheme;
    // the first entry of the right brightness wins.
    const std::wstring wanted = CutSchemeName(name);
    for (size_t i = 0; i < schemes.size(); ++i) {
        if (schemes[i].dark == dark && CompareNamesIgnoringCase(schemes[i].name, wanted) == 0) return int(i);
    }
    return -1;
}

std::shared_ptr<Scheme> FindScheme(const std::wstring& name, bool dark) {
    if (name.empty()) return nullptr;
    // Listing first means that a changed folder empties the loaded schemes before any is looked
    // up.
    const std::vector<SchemeEntry> schemes = ListSchemes();
    const int index = FindSchemeIndex(schemes, name, dark);
    if (index < 0) return nullptr;
    const SchemeEntry& entry = schemes[size_t(index)];
    std::vector<LoadedScheme>& loaded = TheSchemeListCache().loaded;
    for (size_t i = 0; i < loaded.size(); ++i) {
        if (loaded[i].path != entry.path) continue;
        // A hit moves to the back as the most recently used and is returned without reading.
        std::rotate(loaded.begin() + i, loaded.begin() + i + 1, loaded.end());
        return loaded.back().scheme;
    }
    std::shared_ptr<Scheme> scheme = LoadScheme(entry.path);
    // Counted whether or not the load succeeds.
    ++TheSchemeListCache().work.schemesLoaded;
    if (scheme) {
        // Shown under the name and brightness it was listed with, which its start gave.
        scheme->name = entry.name;
        scheme->dark = entry.dark;
    }
    // The oldest is dropped once kKeptLoadedSchemes are kept. A failed load is kept too, as a null
    // scheme, so it is not read again until the listing changes.
    if (loaded.size() >= kKeptLoadedSchemes) loaded.erase(loaded.begin());
    loaded.push_back(LoadedScheme{entry.path, scheme});
    return scheme;
}
