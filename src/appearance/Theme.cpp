#include "appearance/Theme.h"

#include <algorithm>

#include "appearance/Color.h"
#include "document/TextFile.h"

namespace {

bool IsThemeSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
    pos += count;
    return value;
}

const std::string* FindString(const JsonValue& object, std::string_view key) {
    const JsonValue& value = object.Find(key);
    return value.kind == JsonKind::String ? &value.text : nullptr;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The path up to and including its last separator.
std::wstring FolderOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// An include names a file relative to the including one. It resolves to root + the returned relative path,
// or to nothing when it is absolute (a drive, a UNC path, a leading separator, any colon) or climbs above
// the root: a theme dropped into the folder must not make the viewer read files outside it.
bool ResolveInclude(const std::wstring& relativeDir, const std::wstring& include, std::wstring& resolved) {
    if (include.empty() || IsSeparator(include[0]) || include.find(L':') != std::wstring::npos) return false;
    std::vector<std::wstring> segments;
    auto addSegments = [&segments](const std::wstring& text) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = start;
            while (end < text.size() && !IsSeparator(text[end])) ++end;
            std::wstring segment = text.substr(start, end - start);
            start = end + 1;
            if (segment.empty() || segment == L".") continue;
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
    if (!addSegments(relativeDir) || !addSegments(include) || segments.empty()) return false;
    resolved.clear();
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i) resolved += L'\\';
        resolved += segments[i];
    }
    return true;
}

// The contribution of one file, taken out of its parse tree so the tree is gone before its include is read.
struct ThemeFilePart {
    bool hasInclude = false, hasName = false, hasType = false;
    std::string name, type, includeText;
    std::vector<std::pair<std::string, std::string>> colors;
    std::vector<TokenRule> rules;
};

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
        if (const std::string* foreground = FindString(element.Find("settings"), "foreground")) {
            rule.foreground = *foreground;
        }
        part.rules.push_back(std::move(rule));
    }
}

// root: the folder of the depth-0 file; relativePath: this file's path below it.
bool LoadThemeFileUnder(const std::wstring& root, const std::wstring& relativePath, int depth, ThemeData& data) {
    if (depth > kMaxThemeIncludeDepth) return false;
    ThemeFilePart part;
    {
        std::string bytes;
        if (!ReadFileUpTo(root + relativePath, kMaxThemeFileBytes, bytes)) return false;
        JsonValue tree;
        if (!ReadThemeJson(bytes, tree) || tree.kind != JsonKind::Object) return false;
        TakeThemeFilePart(tree, part);
    }
    std::wstring includePath;
    if (part.hasInclude && ResolveInclude(FolderOf(relativePath), Utf8ToWide(part.includeText), includePath)) {
        LoadThemeFileUnder(root, includePath, depth + 1, data);  // a missing include changes nothing
    }
    if (part.hasName) data.name = std::move(part.name);
    if (part.hasType) data.type = std::move(part.type);
    for (auto& [key, value] : part.colors) data.colors[key] = std::move(value);
    for (TokenRule& rule : part.rules) data.tokenRules.push_back(std::move(rule));
    return true;
}

struct SlotScopes {
    const char* scopes[3];
};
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
    const auto found = data.colors.find(key);
    return found != data.colors.end() && ParseThemeColor(found->second, base, color);
}

struct SchemeListCache {
    std::wstring signature;
    std::vector<std::shared_ptr<Scheme>> schemes;
};

// Process-wide and never freed before unload; only the UI thread lists schemes, so it has no lock.
SchemeListCache& TheSchemeListCache() {
    static SchemeListCache* cache = new SchemeListCache();
    return *cache;
}

}  // namespace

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

bool ThemeJsonReader::ParseString(std::string& out) {
    ++pos;
    while (pos < text.size()) {
        size_t run = pos;
        while (run < text.size() && text[run] != '"' && text[run] != '\\') ++run;
        out.append(text.data() + pos, run - pos);
        pos = run;
        if (pos >= text.size()) return false;
        if (text[pos] == '"') {
            ++pos;
            return true;
        }
        if (pos + 1 >= text.size()) return false;
        const char escape = text[pos + 1];
        pos += 2;
        switch (escape) {
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                if (text.size() - pos < 4) return false;
                const uint32_t unit = ReadHexUpTo4(text, pos);
                AppendUtf8(out, JsonEscapeCodePoint(text, pos, unit));
                break;
            }
            default: out.push_back(escape); break;
        }
    }
    return false;
}

bool ThemeJsonReader::ParseValue(JsonValue& value, int depth) {
    SkipSpace();
    if (pos >= text.size() || depth > kMaxThemeJsonDepth) return false;
    const char c = text[pos];
    if (c == '[' || c == '{') {
        const bool isArray = c == '[';
        const char close = isArray ? ']' : '}';
        value.kind = isArray ? JsonKind::Array : JsonKind::Object;
        ++pos;
        for (;;) {
            SkipSpace();
            if (pos >= text.size()) return false;
            if (text[pos] == close) {  // an empty container, or a comma before the bracket
                ++pos;
                return true;
            }
            if (isArray) {
                JsonValue item;
                if (!ParseValue(item, depth + 1)) return false;
                value.items.push_back(std::move(item));
            } else {
                if (text[pos] != '"') return false;
                JsonMember member;
                if (!ParseString(member.key)) return false;
                SkipSpace();
                if (pos >= text.size() || text[pos] != ':') return false;
                ++pos;
                if (!ParseValue(member.value, depth + 1)) return false;
                value.members.push_back(std::move(member));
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
        value.kind = JsonKind::String;
        return ParseString(value.text);
    }
    if (StartsWithAt(text, pos, "true") || StartsWithAt(text, pos, "false")) {
        value.kind = JsonKind::Bool;
        pos += text[pos] == 't' ? 4 : 5;
        return true;
    }
    if (StartsWithAt(text, pos, "null")) {
        value.kind = JsonKind::Null;
        pos += 4;
        return true;
    }
    if (!IsNumberByte(c)) return false;
    while (pos < text.size() && IsNumberByte(text[pos])) ++pos;
    value.kind = JsonKind::Number;
    return true;
}

bool ReadThemeJson(std::string_view text, JsonValue& root) {
    ThemeJsonReader reader;
    reader.text = text;
    reader.pos = StartsWithAt(text, 0, "\xEF\xBB\xBF") ? 3 : 0;
    return reader.ParseValue(root, 0);
}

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
    const std::wstring root = FolderOf(path);
    return LoadThemeFileUnder(root, path.substr(root.size()), depth, data);
}

bool ParseThemeColor(std::string_view text, uint32_t base, uint32_t& color) {
    if (text.size() < 4 || text[0] != '#') return false;
    std::string digits(text.substr(1));
    for (char c : digits) {
        if (HexDigit(c) < 0) return false;
    }
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6 && digits.size() != 8) return false;
    auto byteAt = [&digits](size_t i) { return uint32_t(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1])); };
    const uint32_t parsed = byteAt(0) | byteAt(2) << 8 | byteAt(4) << 16;
    color = digits.size() == 8 ? BlendColor(base, parsed, double(byteAt(6)) / 255.0) : parsed;
    return true;
}

std::shared_ptr<Scheme> LoadScheme(const std::wstring& path) {
    ThemeData data;
    if (!LoadThemeFile(path, 0, data)) return nullptr;
    auto scheme = std::make_shared<Scheme>();
    if (!data.name.empty()) {
        scheme->name = Utf8ToWide(data.name);
    } else {
        const size_t cut = path.find_last_of(L"\\/");
        scheme->name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    }
    const bool typeLight = data.type == "light" || data.type == "hc-light";
    const bool typeDark = data.type == "dark" || data.type == "hc-black";
    if (!ParseColorEntry(data, "editor.background", 0, scheme->background)) {
        scheme->background = typeLight ? 0xFFFFFF : 0x1E1E1E;
    }
    if (typeDark || typeLight) {
        scheme->dark = typeDark;
    } else {
        const uint32_t b = scheme->background;
        const uint32_t luminance = ((b & 0xFF) * 299 + (b >> 8 & 0xFF) * 587 + (b >> 16 & 0xFF) * 114) / 1000;
        scheme->dark = luminance < 128;
    }
    scheme->foreground = scheme->dark ? 0xD4D4D4 : 0x333333;
    uint32_t foreground = 0;
    if (ParseColorEntry(data, "editor.foreground", scheme->background, foreground) ||
        ParseColorEntry(data, "foreground", scheme->background, foreground)) {
        scheme->foreground = foreground;
    }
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
    if (link == kUnsetColor && ParseColorEntry(data, "textLink.foreground", scheme->background, linkColor)) {
        link = linkColor;
    }
    return scheme;
}

std::vector<std::shared_ptr<Scheme>> ListSchemesIn(const std::wstring& folder) {
    const std::vector<ThemeFileEntry> files = FindThemeFiles(folder);
    std::wstring signature;
    for (const ThemeFileEntry& file : files) {
        signature += file.path;
        signature += L'|';
        signature += std::to_wstring(file.writeTimeLow);
        signature += L'|';
        signature += std::to_wstring(file.sizeLow);
        signature += L'\n';
    }
    SchemeListCache& cache = TheSchemeListCache();
    if (signature == cache.signature) return cache.schemes;
    cache.signature = std::move(signature);
    cache.schemes.clear();
    for (const ThemeFileEntry& file : files) {
        if (std::shared_ptr<Scheme> scheme = LoadScheme(file.path)) cache.schemes.push_back(std::move(scheme));
    }
    std::stable_sort(cache.schemes.begin(), cache.schemes.end(),
                     [](const std::shared_ptr<Scheme>& a, const std::shared_ptr<Scheme>& b) {
                         return CompareNamesIgnoringCase(a->name, b->name) < 0;
                     });
    return cache.schemes;
}

std::vector<std::shared_ptr<Scheme>> ListSchemes() { return ListSchemesIn(GetModuleFolder() + L"Themes\\"); }

std::shared_ptr<Scheme> FindScheme(const std::wstring& name, bool dark) {
    if (name.empty()) return nullptr;
    for (const std::shared_ptr<Scheme>& scheme : ListSchemes()) {
        if (scheme->dark == dark && CompareNamesIgnoringCase(scheme->name, name) == 0) return scheme;
    }
    return nullptr;
}
