#include "document/Anchors.h"

#include <algorithm>
#include <cwctype>
#include <functional>

#include "document/MarkdownScan.h"
#include "document/TextFile.h"

namespace {

// The anchor index's first table is made for this many headings, which most documents do not outgrow.
constexpr size_t kReservedAnchors = 64;

bool IsSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The runtime's wide classification, so that the slug's letters match what the host's C runtime calls
// letters and digits.
bool IsWideAlnum(wchar_t c) { return std::iswalnum(static_cast<wint_t>(c)) != 0; }
bool IsWidePunct(wchar_t c) { return std::iswpunct(static_cast<wint_t>(c)) != 0; }
bool IsWideSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// A trailing "{#id}" or "(#id)" of the last text span: writes the id into id, cuts it off the span and
// tells whether there was one.
bool TakeCustomId(Block& heading, std::wstring& id) {
    if (heading.spans.empty() || heading.spans.back().kind != SpanKind::Text) return false;
    SharedText& t = heading.spans.back().text;
    size_t close = t.find_last_not_of(L" \t");
    if (close == std::wstring::npos) return false;
    const wchar_t* opener;
    if (t[close] == L'}') {
        opener = L"{#";
    } else if (t[close] == L')') {
        opener = L"(#";
    } else {
        return false;
    }
    size_t open = t.rfind(opener, close);
    if (open == std::wstring::npos || open + 2 >= close) return false;
    for (size_t i = open + 2; i < close; ++i) {
        wchar_t c = t[i];
        if (c == L' ' || c == L'\t' || c == L'(' || c == L')' || c == L'{' || c == L'}') return false;
    }
    id.clear();
    for (size_t i = open + 2; i < close; ++i) id.push_back(AsciiLower(t[i]));
    t.Truncate(open);
    size_t keep = t.find_last_not_of(L" \t");
    t.Truncate(keep == std::wstring::npos ? 0 : keep + 1);
    return true;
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

// ASCII units, most of any slug, are sorted here; the runtime's classification, a call per unit, sees the rest.
void AppendSlug(std::wstring_view text, std::wstring& slug) {
    for (wchar_t c : text) {
        if (c < 0x80) {
            if (c == L' ') {
                slug.push_back(L'-');
            } else if (c == L'_' || c == L'-' || (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z')) {
                slug.push_back(c);
            } else if (c >= L'A' && c <= L'Z') {
                slug.push_back(AsciiLower(c));
            }
            continue;
        }
        if (IsSurrogate(c)) continue;
        if (IsWideAlnum(c) || (c <= 0x1FFF && !IsWidePunct(c) && !IsWideSpace(c))) slug.push_back(c);
    }
}

uint64_t HashAnchor(std::wstring_view text) { return std::hash<std::wstring_view>{}(text); }

// The slot that holds text, or the free slot where it belongs.
HeadingAnchorIndex::Slot& FindSlot(HeadingAnchorIndex& index, std::wstring_view text, uint64_t hash) {
    const size_t mask = index.slots.size() - 1;
    for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
        HeadingAnchorIndex::Slot& slot = index.slots[i];
        if (!slot.taken || (slot.hash == hash && slot.anchor == text)) return slot;
    }
}

void GrowSlots(HeadingAnchorIndex& index, size_t count) {
    std::vector<HeadingAnchorIndex::Slot> old(count);
    old.swap(index.slots);
    for (const HeadingAnchorIndex::Slot& slot : old) {
        if (slot.taken) FindSlot(index, slot.anchor, slot.hash) = slot;
    }
}

// Enters a kept anchor that is not in the table yet.
void EnterAnchor(HeadingAnchorIndex& index, std::wstring_view text, uint64_t hash) {
    if ((index.used + 1) * 2 > index.slots.size()) GrowSlots(index, std::max(kReservedAnchors, index.slots.size() * 2));
    HeadingAnchorIndex::Slot& slot = FindSlot(index, text, hash);
    slot.anchor = text;
    slot.taken = true;
    slot.hash = hash;
    slot.lastSuffix = 0;
    ++index.used;
}

// Anchors are unique, so an index in step with the heading list holds one entry per heading, the last of
// them the last heading's own text. A caller that cleared or filled Document::headings itself is caught
// here and the index is rebuilt.
void SyncAnchorIndex(Document& doc) {
    HeadingAnchorIndex& index = doc.anchorIndex;
    if (index.anchors.size() == doc.headings.size() &&
        (doc.headings.empty() || (index.anchors.back().data() == doc.headings.back().anchor.data() &&
                                  index.anchors.back().size() == doc.headings.back().anchor.size()))) {
        return;
    }
    index.anchors.clear();
    index.slots.clear();
    index.used = 0;
    for (const Heading& h : doc.headings) {
        const std::wstring_view view = h.anchor.view();
        const uint64_t hash = HashAnchor(view);
        if (index.slots.empty() || !FindSlot(index, view, hash).taken) EnterAnchor(index, view, hash);
        index.anchors.push_back(h.anchor);
    }
}

// Gives the heading entry its anchor, kept in the document's store right after its text: the base anchor
// when no heading has it, else the first of base-1, base-2, ... that is free. Every "base-n" that a search
// passes over stays taken, so the next search for the same base starts after the last n it found; each
// anchor in use is passed over at most once, which keeps a document of many equal headings linear. A new
// anchor costs one lookup, as the kept text is entered at once; a taken one grows in place to "base-n".
void KeepUniqueAnchor(Document& doc, Heading& entry) {
    HeadingAnchorIndex& index = doc.anchorIndex;
    std::wstring& anchor = index.anchor;
    entry.anchor = doc.texts.Keep(anchor);
    if (index.slots.empty()) GrowSlots(index, kReservedAnchors);
    const uint64_t hash = HashAnchor(anchor);
    HeadingAnchorIndex::Slot* base = &FindSlot(index, anchor, hash);
    if (!base->taken) {
        EnterAnchor(index, entry.anchor.view(), hash);
    } else {
        const size_t baseLength = anchor.size();
        uint64_t last = base->lastSuffix;
        uint64_t suffixHash;
        do {
            ++last;
            anchor.resize(baseLength);
            anchor.push_back(L'-');
            AppendDecimal(last, anchor);
            suffixHash = HashAnchor(anchor);
        } while (FindSlot(index, anchor, suffixHash).taken);
        base->lastSuffix = last;  // before entering: entering may move the slots
        doc.texts.Append(entry.anchor, std::wstring_view(anchor).substr(baseLength));
        EnterAnchor(index, entry.anchor.view(), suffixHash);
    }
    index.anchors.push_back(entry.anchor);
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
    const bool customId = TakeCustomId(heading, index.anchor);
    HeadingPlainText(heading, index.plainText);
    if (!customId) {
        index.anchor.clear();
        AppendSlug(index.plainText, index.anchor);
    }

    SyncAnchorIndex(doc);
    if (index.anchors.empty()) index.anchors.reserve(kReservedAnchors);
    heading.id = static_cast<int32_t>(doc.headings.size());
    Heading entry;
    entry.level = heading.level == 0 ? 1 : heading.level;
    entry.text = doc.texts.Keep(index.plainText);
    KeepUniqueAnchor(doc, entry);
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
