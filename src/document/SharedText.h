// SharedText.h - the texts of the document model and the store the readers cut them from.
//
// A SharedText is a run of UTF-16 units inside a chunk that many texts share: a counted reference to the
// chunk, an offset and a length. A text stays valid wherever it is copied or moved (into another block or
// Document, into a layout), and a chunk is freed with the last text that refers to it, so no text can
// outlive its units. A reader appends the texts of a document to a TextStore, which fills one chunk after
// another: thousands of spans cost a handful of allocations instead of one each.
//
// The units of a text never change once written. Appending writes past the end of the chunk's used units
// when the text ends there, where no other text can see them; otherwise it copies.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The counted header of a run of units: those that follow it in the same allocation, or those of a string
// it has taken over (SharedText::Adopt), which follows it instead.
struct TextChunk {
    std::atomic<uint32_t> refs;
    uint32_t used;
    uint32_t capacity;
    bool adopted;
    wchar_t* units;

    wchar_t* Units() { return units; }
};

// What every empty text's data() points to.
extern const wchar_t kEmptySharedText[1];

// True when part's units lie inside whole's (views of the same units), wherever part came from.
inline bool IsWithin(std::wstring_view part, std::wstring_view whole) {
    const std::less_equal<const wchar_t*> notAfter;
    return notAfter(whole.data(), part.data()) && notAfter(part.data() + part.size(), whole.data() + whole.size());
}

class SharedText {
public:
    static constexpr size_t npos = std::wstring_view::npos;

    SharedText() = default;
    // A copy of the units in a chunk of their own.
    SharedText(std::wstring_view text);  // NOLINT: implicit, as the std::wstring it replaces
    // The string's units without a copy: the text takes the string over, and nothing changes it again.
    static SharedText Adopt(std::wstring&& text);
    SharedText(const SharedText& other) : chunk_(other.chunk_), offset_(other.offset_), size_(other.size_) {
        if (chunk_) chunk_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedText(SharedText&& other) noexcept : chunk_(other.chunk_), offset_(other.offset_), size_(other.size_) {
        other.chunk_ = nullptr;
        other.offset_ = other.size_ = 0;
    }
    SharedText& operator=(const SharedText& other);
    SharedText& operator=(SharedText&& other) noexcept;
    SharedText& operator=(std::wstring_view text);
    ~SharedText() {
        if (chunk_) Release();
    }

    size_t size() const { return size_; }
    size_t length() const { return size_; }
    bool empty() const { return size_ == 0; }
    const wchar_t* data() const { return chunk_ ? chunk_->Units() + offset_ : kEmptySharedText; }
    const wchar_t* begin() const { return data(); }
    const wchar_t* end() const { return data() + size_; }
    wchar_t operator[](size_t i) const { return data()[i]; }
    wchar_t front() const { return data()[0]; }
    wchar_t back() const { return data()[size_ - 1]; }

    std::wstring_view view() const { return std::wstring_view(data(), size_); }
    operator std::wstring_view() const { return view(); }  // NOLINT: reads as the string it replaces
    std::wstring str() const { return std::wstring(data(), size_); }
    std::wstring_view substr(size_t pos, size_t n = npos) const { return view().substr(pos, n); }
    size_t find(std::wstring_view s, size_t pos = 0) const { return view().find(s, pos); }
    size_t find(wchar_t c, size_t pos = 0) const { return view().find(c, pos); }
    size_t rfind(std::wstring_view s, size_t pos = npos) const { return view().rfind(s, pos); }
    size_t rfind(wchar_t c, size_t pos = npos) const { return view().rfind(c, pos); }
    size_t find_first_of(std::wstring_view s, size_t pos = 0) const { return view().find_first_of(s, pos); }
    size_t find_last_not_of(std::wstring_view s, size_t pos = npos) const { return view().find_last_not_of(s, pos); }
    size_t find_first_not_of(std::wstring_view s, size_t pos = 0) const { return view().find_first_not_of(s, pos); }
    int compare(std::wstring_view s) const { return view().compare(s); }

    // Keeps the first `count` units (at most the current size); the units stay where they are.
    void Truncate(size_t count);
    // This text followed by `more`.
    SharedText& operator+=(std::wstring_view more);
    SharedText& append(std::wstring_view more) { return *this += more; }

private:
    friend class TextStore;
    void Release();
    // Adds `more` in place when this text ends at its chunk's used end and the chunk has room.
    bool ExtendInPlace(std::wstring_view more);

    TextChunk* chunk_ = nullptr;
    uint32_t offset_ = 0;
    uint32_t size_ = 0;
};

bool operator==(const SharedText& a, std::wstring_view b);
bool operator==(std::wstring_view a, const SharedText& b);
bool operator==(const SharedText& a, const SharedText& b);
bool operator!=(const SharedText& a, std::wstring_view b);
bool operator!=(std::wstring_view a, const SharedText& b);
bool operator!=(const SharedText& a, const SharedText& b);
std::wstring operator+(const std::wstring& a, const SharedText& b);
std::wstring operator+(const SharedText& a, const std::wstring& b);
std::wstring operator+(const wchar_t* a, const SharedText& b);
std::wstring operator+(const SharedText& a, const wchar_t* b);

// Cuts texts from chunks that grow from small to large, so that a small document takes little memory and
// a large one few allocations. A copied store writes on into the same chunk (each write takes units no
// text holds yet).
//
// A store may also share the units of one source text (a decoded file): a text that stands there as it is
// kept refers to those units instead of copying them.
class TextStore {
public:
    SharedText Keep(std::wstring_view text);
    // `text` followed by `more`, in place when `text` was the last one kept, or when both stand one after
    // the other in the source.
    void Append(SharedText& text, std::wstring_view more);
    // Texts kept from here on that lie in the source's units refer to them.
    void ShareFrom(const SharedText& source) { source_ = source; }

private:
    // The text for those units of the source, or an empty one when they are not there.
    SharedText FromSource(std::wstring_view text) const;

    SharedText open_;  // an empty text that holds the chunk being filled
    SharedText source_;
    size_t nextCapacity_ = 0;
};
