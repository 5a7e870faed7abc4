#include "Entities.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "TextClass.h"

namespace {

// The body of a reference may be at most this long, so the search for its ";" stops 33 units after the "&":
// the longest name of the table has 31 units, and a numeric reference has at most 8.
constexpr size_t kMaxReferenceBody = 32;
constexpr size_t kMaxDecimalDigits = 7;  // 9999999 already lies above U+10FFFF
constexpr size_t kMaxHexDigits = 6;      // 0xFFFFFF already lies above U+10FFFF

#include "EntityTable.inc"

static_assert(kLongestEntityName <= kMaxReferenceBody, "every name fits in a reference body");
static_assert(sizeof(kEntityStarts) / sizeof(kEntityStarts[0]) == kEntityCount + 1, "a start for each name");
static_assert(sizeof(kEntityValues) / sizeof(kEntityValues[0]) == kEntityCount, "a value for each name");

// Name i of the table compared with a body, as std::wstring_view compares: below 0, 0 or above 0.
int CompareEntityName(size_t i, std::wstring_view body) {
    const size_t start = kEntityStarts[i];
    const size_t length = kEntityStarts[i + 1] - start;
    const size_t common = std::min(length, body.size());
    for (size_t k = 0; k < common; ++k) {
        const wchar_t c = wchar_t(static_cast<unsigned char>(kEntityNames[start + k]));
        if (c != body[k]) return c < body[k] ? -1 : 1;
    }
    return length < body.size() ? -1 : length > body.size() ? 1 : 0;
}

// Appends the characters of the named reference and returns true; false when the table has no such name.
bool AppendNamedReference(std::wstring_view body, std::wstring& out) {
    size_t low = 0, high = kEntityCount;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int order = CompareEntityName(middle, body);
        if (order == 0) {
            const uint32_t value = kEntityValues[middle];
            AppendCodePoint(out, value & 0xFFFFFF);
            if (value >> 24) AppendCodePoint(out, kEntitySeconds[(value >> 24) - 1]);
            return true;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return false;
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
    return AppendNamedReference(body, out);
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
