#include "document/Anchors.h"

#include <cwctype>

#include "document/MarkdownScan.h"
#include "document/TextFile.h"

namespace {

bool IsSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The runtime's wide classification, so that the slug's letters match what the host's C runtime calls
// letters and digits.
bool IsWideAlnum(wchar_t c) { return std::iswalnum(static_cast<wint_t>(c)) != 0; }
bool IsWidePunct(wchar_t c) { return std::iswpunct(static_cast<wint_t>(c)) != 0; }
bool IsWideSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// A trailing "{#id}" or "(#id)" of the last text span: returns the id and cuts it off the span.
std::wstring TakeCustomId(Block& heading) {
    if (heading.spans.empty() || heading.spans.back().kind != SpanKind::Text) return {};
    SharedText& t = heading.spans.back().text;
    size_t close = t.find_last_not_of(L" \t");
    if (close == std::wstring::npos) return {};
    const wchar_t* opener;
    if (t[close] == L'}') {
        opener = L"{#";
    } else if (t[close] == L')') {
        opener = L"(#";
    } else {
        return {};
    }
    size_t open = t.rfind(opener, close);
    if (open == std::wstring::npos || open + 2 >= close) return {};
    std::wstring id;
    id.reserve(close - open - 2);
    for (size_t i = open + 2; i < close; ++i) {
        wchar_t c = t[i];
        if (c == L' ' || c == L'\t' || c == L'(' || c == L')' || c == L'{' || c == L'}') return {};
        id.push_back(AsciiLower(c));
    }
    t.Truncate(open);
    size_t keep = t.find_last_not_of(L" \t");
    t.Truncate(keep == std::wstring::npos ? 0 : keep + 1);
    return id;
}

// The heading's plain text, into text.
void HeadingPlainText(const Block& heading, std::wstring& text) {
    text.clear();
    for (const InlineSpan& span : heading.spans) {
        if (span.kind == SpanKind::Text) {
            text += span.text;
        } else if (span.kind == SpanKind::LineBreak) {
            text.push_back(L' ');
        }
    }
    size_t begin = 0, end = text.size();
    while (begin < end && IsAsciiSpace(text[begin])) ++begin;
    while (end > begin && IsAsciiSpace(text[end - 1])) --end;
    text.erase(end);
    text.erase(0, begin);
}

void AppendSlug(std::wstring_view text, std::wstring& slug) {
    for (wchar_t c : text) {
        if (IsSurrogate(c)) continue;
        if (c == L' ') {
            slug.push_back(L'-');
        } else if (c == L'_' || c == L'-' || IsWideAlnum(c)) {
            slug.push_back(AsciiLower(c));
        } else if (c >= 0x80 && c <= 0x1FFF && !IsWidePunct(c) && !IsWideSpace(c)) {
            slug.push_back(c);
        }
    }
}

void AddUsedAnchor(HeadingAnchorIndex& index, SharedText anchor) {
    index.used.insert(anchor.view());
    index.anchors.push_back(std::move(anchor));
}

// Anchors are unique, so an index in step with the heading list holds exactly one entry per heading. A
// caller that cleared or filled Document::headings itself is caught here and the index is rebuilt.
void SyncAnchorIndex(Document& doc) {
    HeadingAnchorIndex& index = doc.anchorIndex;
    if (index.used.size() == doc.headings.size() &&
        (doc.headings.empty() || index.used.count(doc.headings.back().anchor.view()) != 0)) {
        return;
    }
    index.used.clear();
    index.anchors.clear();
    index.lastSuffix.clear();
    for (const Heading& h : doc.headings) AddUsedAnchor(index, h.anchor);
}

// Makes the anchor the first of anchor, anchor-1, anchor-2, ... that no heading has yet. Every "base-n"
// that a search passes over stays taken, so the next search for the same base starts after the last n it
// found; each anchor in use is passed over at most once, which keeps a document of many equal headings
// linear.
void MakeUnique(HeadingAnchorIndex& index, std::wstring& anchor) {
    if (index.used.count(anchor) == 0) return;
    uint64_t& last = index.lastSuffix[anchor];
    const size_t baseLength = anchor.size();
    do {
        ++last;
        anchor.resize(baseLength);
        anchor.push_back(L'-');
        anchor += std::to_wstring(last);
    } while (index.used.count(anchor) != 0);
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

int Base64Value(wchar_t c) {
    if (c >= L'A' && c <= L'Z') return c - L'A';
    if (c >= L'a' && c <= L'z') return c - L'a' + 26;
    if (c >= L'0' && c <= L'9') return c - L'0' + 52;
    if (c == L'+' || c == L'-') return 62;
    if (c == L'/' || c == L'_') return 63;
    return -1;
}

}  // namespace

void AssignHeadingAnchor(Document& doc, Block& heading) {
    // The texts are made in the index's strings, reused from heading to heading, and kept in the document's
    // store.
    HeadingAnchorIndex& index = doc.anchorIndex;
    std::wstring customId = TakeCustomId(heading);
    HeadingPlainText(heading, index.plainText);
    index.anchor.clear();
    if (customId.empty()) {
        AppendSlug(index.plainText, index.anchor);
    } else {
        index.anchor = customId;
    }

    SyncAnchorIndex(doc);
    MakeUnique(index, index.anchor);

    heading.id = static_cast<int32_t>(doc.headings.size());
    Heading entry;
    entry.level = heading.level == 0 ? 1 : heading.level;
    entry.text = doc.texts.Keep(index.plainText);
    entry.anchor = doc.texts.Keep(index.anchor);
    AddUsedAnchor(index, entry.anchor);
    doc.headings.push_back(std::move(entry));
}

std::wstring MakeSlug(const std::wstring& text) {
    std::wstring slug;
    slug.reserve(text.size());
    AppendSlug(text, slug);
    return slug;
}

std::wstring PercentDecode(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = text[i];
        if (c == L'%' && i + 2 < n && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            uint32_t cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            AppendUtf8(bytes, cp);
            ++i;
        } else if (IsSurrogate(c)) {
            AppendUtf8(bytes, 0xFFFD);
        } else {
            AppendUtf8(bytes, static_cast<uint32_t>(c) & 0xFFFF);
        }
    }
    return Utf8ToWide(bytes);
}

bool DecodeEmbeddedBase64(const std::wstring& text, std::string& bytes) {
    const size_t before = bytes.size();
    bytes.reserve(before + text.size() / 4 * 3 + 3);
    uint32_t accumulator = 0;
    int bits = 0;
    for (wchar_t c : text) {
        if (c == L' ' || (c >= 0x09 && c <= 0x0D)) continue;
        if (c == L'=') break;
        int value = Base64Value(c);
        if (value < 0) return false;
        accumulator = ((accumulator << 6) | static_cast<uint32_t>(value)) & 0xFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
        }
    }
    return bytes.size() > before;
}
