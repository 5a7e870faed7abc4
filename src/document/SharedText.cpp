#include "document/SharedText.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

#include "document/ReaderWork.h"

const wchar_t kEmptySharedText[1] = {L'\0'};

namespace {

// A store's first chunk is small, so that a document of a few lines costs a few hundred bytes; each next one
// doubles up to the largest, so that a large document costs one allocation per 64 KiB of short texts. The
// largest stays under 64 KiB, well below the size from which the C runtimes map a block afresh for each
// allocation (128 KiB and more): chunks are cut from the heap's free room, which the reader refills as it
// frees its own texts, so a new chunk seldom costs new pages.
constexpr size_t kFirstChunkUnits = 512;
constexpr size_t kLargestChunkUnits = ((size_t(1) << 16) - 64) / sizeof(wchar_t);
// A text longer than this share of the chunk being filled gets a chunk of its own, so that starting a new
// chunk for it never leaves much of the old one unused.
constexpr size_t kOwnChunkShare = 4;
// The longest text that TextStore::Append copies into the open chunk rather than into a chunk of its own.
constexpr size_t kJoinedTextUnits = 256;

static_assert(sizeof(TextChunk) % alignof(wchar_t) == 0, "units follow the header");
static_assert(sizeof(TextChunk) % alignof(std::wstring) == 0, "an adopted string follows the header");

// What a chunk holds: its header and its units, or the adopted string's.
size_t ChunkBytes(const TextChunk* chunk) {
    return sizeof(TextChunk) + (chunk->adopted ? sizeof(std::wstring) : 0) + size_t(chunk->capacity) * sizeof(wchar_t);
}

TextChunk* NewChunk(size_t capacity) {
    if (capacity > UINT32_MAX) throw std::length_error("text too long");
    void* memory = ::operator new(sizeof(TextChunk) + capacity * sizeof(wchar_t));
    TextChunk* chunk = new (memory) TextChunk;
    chunk->refs.store(1, std::memory_order_relaxed);
    chunk->used = 0;
    chunk->capacity = static_cast<uint32_t>(capacity);
    chunk->adopted = false;
    chunk->units = reinterpret_cast<wchar_t*>(chunk + 1);
    CountModelChunk(ChunkBytes(chunk));
    return chunk;
}

std::wstring& AdoptedString(TextChunk* chunk) { return *std::launder(reinterpret_cast<std::wstring*>(chunk + 1)); }

void AddRef(TextChunk* chunk) {
    if (chunk) chunk->refs.fetch_add(1, std::memory_order_relaxed);
}

void DropRef(TextChunk* chunk) {
    if (chunk && chunk->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        UncountModelChunk(ChunkBytes(chunk));
        if (chunk->adopted) AdoptedString(chunk).~basic_string();
        chunk->~TextChunk();
        ::operator delete(chunk);
    }
}

// Takes `count` units at the chunk's used end (the caller has checked the room); the text holds a reference.
wchar_t* Take(TextChunk* chunk, size_t count, TextChunk*& textChunk, uint32_t& offset, uint32_t& size) {
    AddRef(chunk);
    textChunk = chunk;
    offset = chunk->used;
    size = static_cast<uint32_t>(count);
    chunk->used += static_cast<uint32_t>(count);
    return chunk->Units() + offset;
}

}  // namespace

SharedText::SharedText(std::wstring_view text) {
    if (text.empty()) return;
    TextChunk* chunk = NewChunk(text.size());
    std::memcpy(Take(chunk, text.size(), chunk_, offset_, size_), text.data(), text.size() * sizeof(wchar_t));
    DropRef(chunk);  // Take's reference is the text's
}

SharedText SharedText::Adopt(std::wstring&& text) {
    SharedText adopted;
    if (text.empty()) return adopted;
    if (text.size() > UINT32_MAX) throw std::length_error("text too long");
    void* memory = ::operator new(sizeof(TextChunk) + sizeof(std::wstring));
    TextChunk* chunk = new (memory) TextChunk;
    std::wstring* units = new (chunk + 1) std::wstring(std::move(text));
    chunk->refs.store(1, std::memory_order_relaxed);
    // Used to the end: nothing is ever written after the string's units.
    chunk->used = chunk->capacity = static_cast<uint32_t>(units->size());
    chunk->adopted = true;
    chunk->units = units->data();
    CountModelChunk(ChunkBytes(chunk));
    adopted.chunk_ = chunk;
    adopted.size_ = chunk->used;
    return adopted;
}

SharedText& SharedText::operator=(const SharedText& other) {
    AddRef(other.chunk_);  // before the release: other may be this text
    Release();
    chunk_ = other.chunk_;
    offset_ = other.offset_;
    size_ = other.size_;
    return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
    if (this == &other) return *this;
    Release();
    chunk_ = other.chunk_;
    offset_ = other.offset_;
    size_ = other.size_;
    other.chunk_ = nullptr;
    other.offset_ = other.size_ = 0;
    return *this;
}

SharedText& SharedText::operator=(std::wstring_view text) {
    SharedText copy(text);  // first: text may be a view of this one
    return *this = std::move(copy);
}

void SharedText::Release() {
    DropRef(chunk_);
    chunk_ = nullptr;
    offset_ = size_ = 0;
}

void SharedText::Truncate(size_t count) {
    if (count < size_) size_ = static_cast<uint32_t>(count);
}

bool SharedText::ExtendInPlace(std::wstring_view more) {
    if (!chunk_ || offset_ + size_ != chunk_->used || chunk_->capacity - chunk_->used < more.size()) return false;
    std::memcpy(chunk_->Units() + chunk_->used, more.data(), more.size() * sizeof(wchar_t));
    chunk_->used += static_cast<uint32_t>(more.size());
    size_ += static_cast<uint32_t>(more.size());
    return true;
}

SharedText& SharedText::operator+=(std::wstring_view more) {
    if (more.empty() || ExtendInPlace(more)) return *this;
    // The new chunk has room to spare, so that a text grown piece by piece is copied a bounded number of
    // times per unit rather than once per piece.
    const size_t needed = size_ + more.size();
    TextChunk* chunk = NewChunk(needed + needed / 2);
    SharedText grown;
    wchar_t* out = Take(chunk, needed, grown.chunk_, grown.offset_, grown.size_);
    DropRef(chunk);
    std::memcpy(out, data(), size_ * sizeof(wchar_t));
    std::memcpy(out + size_, more.data(), more.size() * sizeof(wchar_t));
    return *this = std::move(grown);
}

SharedText TextStore::FromSource(std::wstring_view text) const {
    SharedText shared;
    if (!source_.chunk_ || !IsWithin(text, source_.view())) return shared;
    AddRef(source_.chunk_);
    shared.chunk_ = source_.chunk_;
    shared.offset_ = static_cast<uint32_t>(text.data() - source_.chunk_->Units());
    shared.size_ = static_cast<uint32_t>(text.size());
    return shared;
}

SharedText TextStore::Keep(std::wstring_view text) {
    SharedText kept;
    if (text.empty()) return kept;
    if (source_.chunk_ && (kept = FromSource(text)).chunk_) return kept;
    TextChunk* open = open_.chunk_;
    if (!open || open->capacity - open->used < text.size()) {
        if (nextCapacity_ == 0) nextCapacity_ = kFirstChunkUnits;
        if (text.size() > nextCapacity_ / kOwnChunkShare) return SharedText(text);
        open_ = SharedText();
        open = NewChunk(nextCapacity_);
        open_.chunk_ = open;
        nextCapacity_ = std::min(nextCapacity_ * 2, kLargestChunkUnits);
    }
    std::memcpy(Take(open, text.size(), kept.chunk_, kept.offset_, kept.size_), text.data(),
                text.size() * sizeof(wchar_t));
    return kept;
}

void TextStore::Append(SharedText& text, std::wstring_view more) {
    if (more.empty()) return;
    if (source_.chunk_ && text.chunk_ == source_.chunk_ && more.data() == text.end() && IsWithin(more, source_.view())) {
        text.size_ += static_cast<uint32_t>(more.size());
        return;
    }
    if (text.ExtendInPlace(more)) return;
    const size_t needed = text.size() + more.size();
    TextChunk* open = open_.chunk_;
    // A text that cannot grow where it stands is copied whole. A short one joins the open chunk; a longer
    // one moves to a chunk of its own with room to spare, where it grows in place from then on, so a text
    // grown piece by piece while other texts are kept between the pieces is copied a bounded number of
    // times per unit.
    if (text.size() > kJoinedTextUnits || needed > nextCapacity_ / kOwnChunkShare || !open ||
        open->capacity - open->used < needed) {
        text += more;
        return;
    }
    SharedText joined;
    wchar_t* out = Take(open, needed, joined.chunk_, joined.offset_, joined.size_);
    std::memcpy(out, text.data(), text.size() * sizeof(wchar_t));
    std::memcpy(out + text.size(), more.data(), more.size() * sizeof(wchar_t));
    text = std::move(joined);
}

bool operator==(const SharedText& a, std::wstring_view b) { return a.view() == b; }
bool operator==(std::wstring_view a, const SharedText& b) { return a == b.view(); }
bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }
bool operator!=(const SharedText& a, std::wstring_view b) { return a.view() != b; }
bool operator!=(std::wstring_view a, const SharedText& b) { return a != b.view(); }
bool operator!=(const SharedText& a, const SharedText& b) { return a.view() != b.view(); }

std::wstring operator+(const std::wstring& a, const SharedText& b) {
    std::wstring out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b.view());
    return out;
}

std::wstring operator+(const SharedText& a, const std::wstring& b) {
    std::wstring out;
    out.reserve(a.size() + b.size());
    out.append(a.view()).append(b);
    return out;
}

std::wstring operator+(const wchar_t* a, const SharedText& b) { return std::wstring(a) + b; }

std::wstring operator+(const SharedText& a, const wchar_t* b) { return a + std::wstring(b); }
