#include "Entities.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "TextClass.h"

namespace {

// The body of a reference may be at most this long, so the search for its ";" stops 33 units after the "&":
// the longest name of the table is far shorter, and a numeric reference has at most 8 units.
constexpr size_t kMaxReferenceBody = 32;
constexpr size_t kMaxDecimalDigits = 7;  // 9999999 already lies above U+10FFFF
constexpr size_t kMaxHexDigits = 6;      // 0xFFFFFF already lies above U+10FFFF

struct EntityName {
    const wchar_t* name;
    uint32_t codePoint;
};

const EntityName kEntityNames[] = {
    {L"amp", 0x0026}, {L"lt", 0x003C}, {L"gt", 0x003E}, {L"quot", 0x0022}, {L"apos", 0x0027}, {L"nbsp", 0x00A0},
    {L"copy", 0x00A9}, {L"reg", 0x00AE}, {L"trade", 0x2122}, {L"hellip", 0x2026}, {L"mdash", 0x2014}, {L"ndash", 0x2013},
    {L"laquo", 0x00AB}, {L"raquo", 0x00BB}, {L"lsquo", 0x2018}, {L"rsquo", 0x2019}, {L"ldquo", 0x201C}, {L"rdquo", 0x201D},
    {L"sbquo", 0x201A}, {L"bdquo", 0x201E}, {L"bull", 0x2022}, {L"middot", 0x00B7}, {L"times", 0x00D7}, {L"divide", 0x00F7},
    {L"deg", 0x00B0}, {L"plusmn", 0x00B1}, {L"euro", 0x20AC}, {L"pound", 0x00A3}, {L"yen", 0x00A5}, {L"cent", 0x00A2},
    {L"sect", 0x00A7}, {L"para", 0x00B6}, {L"larr", 0x2190}, {L"rarr", 0x2192}, {L"uarr", 0x2191}, {L"darr", 0x2193},
    {L"harr", 0x2194}, {L"lArr", 0x21D0}, {L"rArr", 0x21D2}, {L"hArr", 0x21D4}, {L"check", 0x2713}, {L"cross", 0x2717},
    {L"auml", 0x00E4}, {L"ouml", 0x00F6}, {L"uuml", 0x00FC}, {L"Auml", 0x00C4}, {L"Ouml", 0x00D6}, {L"Uuml", 0x00DC},
    {L"szlig", 0x00DF}, {L"eacute", 0x00E9}, {L"egrave", 0x00E8}, {L"ecirc", 0x00EA}, {L"agrave", 0x00E0}, {L"aacute", 0x00E1},
    {L"acirc", 0x00E2}, {L"ccedil", 0x00E7}, {L"ntilde", 0x00F1}, {L"oslash", 0x00F8}, {L"aring", 0x00E5}, {L"iacute", 0x00ED},
    {L"oacute", 0x00F3}, {L"uacute", 0x00FA}, {L"Eacute", 0x00C9}, {L"emsp", 0x2003}, {L"ensp", 0x2002}, {L"thinsp", 0x2009},
    {L"zwj", 0x200D}, {L"zwnj", 0x200C}, {L"lrm", 0x200E}, {L"rlm", 0x200F}, {L"shy", 0x00AD}, {L"iexcl", 0x00A1},
    {L"iquest", 0x00BF}, {L"frac12", 0x00BD}, {L"frac14", 0x00BC}, {L"frac34", 0x00BE}, {L"sup2", 0x00B2}, {L"sup3", 0x00B3},
    {L"le", 0x2264}, {L"ge", 0x2265}, {L"ne", 0x2260}, {L"asymp", 0x2248}, {L"infin", 0x221E}, {L"minus", 0x2212},
    {L"micro", 0x00B5}, {L"alpha", 0x03B1}, {L"beta", 0x03B2}, {L"gamma", 0x03B3}, {L"delta", 0x03B4}, {L"pi", 0x03C0},
    {L"sigma", 0x03C3}, {L"omega", 0x03C9}, {L"lambda", 0x03BB}, {L"mu", 0x03BC}, {L"hearts", 0x2665}, {L"star", 0x2606},
    {L"starf", 0x2605}, {L"dagger", 0x2020}, {L"Dagger", 0x2021}, {L"permil", 0x2030}, {L"prime", 0x2032}, {L"loz", 0x25CA},
    {L"spades", 0x2660}, {L"clubs", 0x2663}, {L"diams", 0x2666}, {L"nbhy", 0x2011}, {L"Tab", 0x0009}, {L"NewLine", 0x000A},
    {L"excl", 0x0021}, {L"num", 0x0023}, {L"dollar", 0x0024}, {L"percnt", 0x0025}, {L"lpar", 0x0028}, {L"rpar", 0x0029},
    {L"ast", 0x002A}, {L"plus", 0x002B}, {L"comma", 0x002C}, {L"period", 0x002E}, {L"sol", 0x002F}, {L"colon", 0x003A},
    {L"semi", 0x003B}, {L"equals", 0x003D}, {L"quest", 0x003F}, {L"commat", 0x0040}, {L"lsqb", 0x005B}, {L"rsqb", 0x005D},
    {L"bsol", 0x005C}, {L"lowbar", 0x005F}, {L"grave", 0x0060}, {L"lcub", 0x007B}, {L"rcub", 0x007D}, {L"verbar", 0x007C},
    {L"vert", 0x007C}, {L"Hat", 0x005E}, {L"tilde", 0x02DC}, {L"circ", 0x02C6},
};
static_assert(sizeof(kEntityNames) / sizeof(kEntityNames[0]) == 136, "the entity table holds 136 names");

// The names sorted, so that a name is looked up by a view of the text without making a string of it.
const std::vector<EntityName>& SortedEntityNames() {
    static const std::vector<EntityName> sorted = [] {
        std::vector<EntityName> names(std::begin(kEntityNames), std::end(kEntityNames));
        std::sort(names.begin(), names.end(), [](const EntityName& a, const EntityName& b) {
            return std::wstring_view(a.name) < std::wstring_view(b.name);
        });
        return names;
    }();
    return sorted;
}

int DigitValue(wchar_t c, bool hex) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (hex && c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (hex && c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Tries the reference whose "&" stands at position amp; on success appends its character and returns the
// position after the ";", otherwise returns amp.
size_t DecodeReferenceAt(std::wstring_view text, size_t amp, std::wstring& out) {
    size_t limit = std::min(text.size(), amp + kMaxReferenceBody + 2);
    for (size_t i = amp + 1; i < limit; ++i) {
        if (text[i] != L';') continue;
        if (LookupEntity(text.substr(amp + 1, i - amp - 1), out)) return i + 1;
        return amp;
    }
    return amp;
}

}  // namespace

bool LookupEntity(std::wstring_view body, std::wstring& out) {
    if (body.empty()) return false;
    if (body[0] == L'#') {
        bool hex = body.size() > 1 && (body[1] == L'x' || body[1] == L'X');
        size_t first = hex ? 2 : 1;
        size_t digits = body.size() - first;
        if (digits == 0 || digits > (hex ? kMaxHexDigits : kMaxDecimalDigits)) return false;
        uint32_t value = 0;
        for (size_t i = first; i < body.size(); ++i) {
            int d = DigitValue(body[i], hex);
            if (d < 0) return false;
            value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        }
        AppendCodePoint(out, value);
        return true;
    }
    const std::vector<EntityName>& names = SortedEntityNames();
    auto it = std::lower_bound(names.begin(), names.end(), body,
                               [](const EntityName& e, std::wstring_view b) { return std::wstring_view(e.name) < b; });
    if (it == names.end() || std::wstring_view(it->name) != body) return false;
    AppendCodePoint(out, it->codePoint);
    return true;
}

std::wstring DecodeEntities(std::wstring_view text) {
    std::wstring result;
    AppendDecodedEntities(text, result);
    return result;
}

void AppendDecodedEntities(std::wstring_view text, std::wstring& out) {
    size_t i = text.find(L'&');
    out.append(text.data(), std::min(i, text.size()));
    if (i == std::wstring_view::npos) return;
    out.reserve(out.size() + text.size() - i);
    while (i < text.size()) {
        if (text[i] == L'&') {
            size_t next = DecodeReferenceAt(text, i, out);
            if (next != i) {
                i = next;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
}

void AssignUnescapedMarkdown(std::wstring_view text, std::wstring& out) {
    out.clear();
    // One pass with both tests inline: find_first_of would search its set once for every unit.
    if (std::none_of(text.begin(), text.end(), [](wchar_t c) { return c == L'\\' || c == L'&'; })) {
        out.assign(text);
        return;
    }
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        wchar_t c = text[i];
        if (c == L'\\' && i + 1 < text.size() && IsAsciiPunctuation(text[i + 1])) {
            out.push_back(text[i + 1]);
            i += 2;
            continue;
        }
        if (c == L'&') {
            size_t next = DecodeReferenceAt(text, i, out);
            if (next != i) {
                i = next;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
}

std::wstring UnescapeMarkdown(std::wstring_view text) {
    std::wstring result;
    AssignUnescapedMarkdown(text, result);
    return result;
}
