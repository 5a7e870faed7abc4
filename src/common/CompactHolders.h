// CompactHolders.h - a wide string, a shared pointer and a shared record in the room of one pointer, for
// records that are made by the hundred thousand and seldom carry one (layout runs, document spans and blocks).
//
// CompactWString holds up to kInlineUnits UTF-16 units in its own eight bytes (list markers, bullets and
// icon glyphs) and a longer text in one heap block; an empty one holds nothing. CompactShared<T> holds a
// std::shared_ptr<T> in a heap box only while it points somewhere, so an empty one is a null pointer; its
// copies share the box. SharedRecord<T> is a counted record made in one block with its count, for records
// nothing outside needs as a std::shared_ptr.
// All keep their pointer in bytes of small alignment, so a record can place them right after its 32-bit
// fields without padding; the pointer is copied in and out, never read where it stands.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class CompactWString {
public:
    // Units a string holds in its own bytes; the first unit of the bytes is the tag.
    static constexpr size_t kInlineUnits = 3;

    CompactWString() = default;
    CompactWString(std::wstring_view text) { Assign(text); }  // NOLINT: implicit, as the std::wstring it replaces
    CompactWString(const std::wstring& text) : CompactWString(std::wstring_view(text)) {}  // NOLINT
    CompactWString(const wchar_t* text) : CompactWString(std::wstring_view(text)) {}  // NOLINT
    CompactWString(const CompactWString& other) { Assign(other.view()); }
    CompactWString(CompactWString&& other) noexcept {
        std::memcpy(cells_, other.cells_, sizeof(cells_));
        std::memset(other.cells_, 0, sizeof(other.cells_));
    }
    CompactWString& operator=(const CompactWString& other) {
        if (this != &other) *this = other.view();
        return *this;
    }
    CompactWString& operator=(CompactWString&& other) noexcept {
        if (this != &other) {
            Free();
            std::memcpy(cells_, other.cells_, sizeof(cells_));
            std::memset(other.cells_, 0, sizeof(other.cells_));
        }
        return *this;
    }
    CompactWString& operator=(std::wstring_view text) {
        CompactWString copy(text);  // first: text may be a view of this one
        return *this = std::move(copy);
    }
    CompactWString& operator=(const std::wstring& text) { return *this = std::wstring_view(text); }
    CompactWString& operator=(const wchar_t* text) { return *this = std::wstring_view(text); }
    ~CompactWString() { Free(); }

    bool empty() const { return size() == 0; }
    size_t size() const {
        if (IsInline()) return size_t(cells_[0] >> 1);
        const Block* block = Heap();
        return block ? block->length : 0;
    }
    size_t length() const { return size(); }
    // The units, not followed by a terminating zero when the string is held in its own bytes.
    const wchar_t* data() const {
        if (IsInline()) return cells_ + 1;
        const Block* block = Heap();
        return block ? UnitsOf(block) : cells_ + 1;
    }
    std::wstring_view view() const { return std::wstring_view(data(), size()); }
    operator std::wstring_view() const { return view(); }  // NOLINT: reads as the string it replaces
    std::wstring str() const { return std::wstring(view()); }
    wchar_t operator[](size_t i) const { return data()[i]; }
    void clear() { Free(); }
    // The heap bytes the string holds beyond its own record.
    size_t HeapBytes() const {
        return IsInline() || !Heap() ? 0 : sizeof(Block) + (Heap()->length + 1) * sizeof(wchar_t);
    }

    friend bool operator==(const CompactWString& a, std::wstring_view b) { return a.view() == b; }
    friend bool operator==(std::wstring_view a, const CompactWString& b) { return a == b.view(); }
    friend bool operator==(const CompactWString& a, const CompactWString& b) { return a.view() == b.view(); }
    friend bool operator==(const CompactWString& a, const wchar_t* b) { return a.view() == std::wstring_view(b); }
    friend bool operator==(const CompactWString& a, const std::wstring& b) { return a.view() == std::wstring_view(b); }
    friend bool operator!=(const CompactWString& a, std::wstring_view b) { return !(a == b); }
    friend bool operator!=(const CompactWString& a, const wchar_t* b) { return !(a == b); }
    friend bool operator!=(const CompactWString& a, const std::wstring& b) { return !(a == b); }

private:
    // A longer text: its length, then its units followed by a zero.
    struct Block {
        size_t length;
    };
    static wchar_t* UnitsOf(Block* block) { return reinterpret_cast<wchar_t*>(block + 1); }
    static const wchar_t* UnitsOf(const Block* block) { return reinterpret_cast<const wchar_t*>(block + 1); }

    // The tag unit of a string held in its own bytes is odd (its length times two, plus one); the low
    // unit of a heap block's address is even, blocks being aligned to more than one byte.
    bool IsInline() const { return (cells_[0] & 1) != 0; }
    Block* Heap() const {
        Block* block;
        std::memcpy(&block, cells_, sizeof(block));
        return block;
    }
    void Assign(std::wstring_view text) {
        if (text.empty()) return;
        if (text.size() <= kInlineUnits) {
            cells_[0] = static_cast<wchar_t>(1 | (text.size() << 1));
            std::memcpy(cells_ + 1, text.data(), text.size() * sizeof(wchar_t));
            return;
        }
        void* memory = ::operator new(sizeof(Block) + (text.size() + 1) * sizeof(wchar_t));
        Block* block = new (memory) Block{text.size()};
        std::memcpy(UnitsOf(block), text.data(), text.size() * sizeof(wchar_t));
        UnitsOf(block)[text.size()] = L'\0';
        std::memcpy(cells_, &block, sizeof(block));
    }
    void Free() {
        // An empty string, the usual one, holds no block: it is not handed to the allocator at all.
        if (!IsInline()) {
            if (Block* block = Heap()) ::operator delete(block);
        }
        std::memset(cells_, 0, sizeof(cells_));
    }

    static_assert(sizeof(void*) <= 4 * sizeof(wchar_t), "a pointer fits the string's bytes");
    wchar_t cells_[4] = {};
};

template <typename T>
class CompactShared {
public:
    CompactShared() = default;
    CompactShared(std::nullptr_t) {}  // NOLINT: implicit, as for std::shared_ptr
    CompactShared(std::shared_ptr<T> pointer) { Set(std::move(pointer)); }  // NOLINT
    // A copy shares the box: copying allocates nothing.
    CompactShared(const CompactShared& other) {
        if (Box* box = other.Held()) {
            box->refs.fetch_add(1, std::memory_order_relaxed);
            Put(box);
        }
    }
    CompactShared(CompactShared&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
        std::memset(other.bytes_, 0, sizeof(other.bytes_));
    }
    CompactShared& operator=(const CompactShared& other) {
        if (this != &other) {
            CompactShared copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    CompactShared& operator=(CompactShared&& other) noexcept {
        if (this != &other) {
            Free();
            std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
            std::memset(other.bytes_, 0, sizeof(other.bytes_));
        }
        return *this;
    }
    CompactShared& operator=(std::shared_ptr<T> pointer) {
        Box* box = Held();
        if (box && pointer && box->refs.load(std::memory_order_acquire) == 1) {
            box->pointer = std::move(pointer);  // a box held by this holder alone is reused
        } else {
            Free();
            Set(std::move(pointer));
        }
        return *this;
    }
    CompactShared& operator=(std::nullptr_t) {
        Free();
        return *this;
    }
    ~CompactShared() { Free(); }

    T* get() const { return Held() ? Held()->pointer.get() : nullptr; }
    T& operator*() const { return *get(); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // The shared pointer held, an empty one when none is.
    const std::shared_ptr<T>& Shared() const {
        static const std::shared_ptr<T> none;
        return Held() ? Held()->pointer : none;
    }
    operator const std::shared_ptr<T>&() const { return Shared(); }  // NOLINT: reads as the pointer it replaces
    void reset() { Free(); }
    // The heap bytes of the box the holder keeps (shared with its copies), not of what it points to.
    size_t HeapBytes() const { return Held() ? sizeof(Box) : 0; }

    friend bool operator==(const CompactShared& a, const CompactShared& b) { return a.get() == b.get(); }
    friend bool operator==(const CompactShared& a, const std::shared_ptr<T>& b) { return a.get() == b.get(); }
    friend bool operator==(const std::shared_ptr<T>& a, const CompactShared& b) { return a.get() == b.get(); }
    friend bool operator==(const CompactShared& a, std::nullptr_t) { return !a; }
    friend bool operator!=(const CompactShared& a, const CompactShared& b) { return !(a == b); }
    friend bool operator!=(const CompactShared& a, const std::shared_ptr<T>& b) { return !(a == b); }
    friend bool operator!=(const CompactShared& a, std::nullptr_t) { return bool(a); }

private:
    // The shared pointer, counted by the holders that share it; only a pointer to something gets one.
    struct Box {
        std::atomic<uint32_t> refs;
        std::shared_ptr<T> pointer;
    };

    Box* Held() const {
        Box* box;
        std::memcpy(&box, bytes_, sizeof(box));
        return box;
    }
    void Put(Box* box) { std::memcpy(bytes_, &box, sizeof(box)); }
    void Set(std::shared_ptr<T> pointer) {
        if (pointer) Put(new Box{{1}, std::move(pointer)});
    }
    void Free() {
        Box* box = Held();
        if (box && box->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box;
        std::memset(bytes_, 0, sizeof(bytes_));
    }

    alignas(4) unsigned char bytes_[sizeof(void*)] = {};
};

// A record shared by the holders that copy it, made with its count in one allocation (MakeSharedRecord),
// in one pointer's room; an empty holder is a null pointer. For records that nothing outside the model
// needs as a std::shared_ptr. A holder of T moves into a holder of const T once the record is filled in.
template <typename U>
struct SharedRecordBlock {
    std::atomic<uint32_t> refs;
    U value;
};

template <typename T>
class SharedRecord {
    using Value = std::remove_const_t<T>;
    using Block = SharedRecordBlock<Value>;

public:
    SharedRecord() = default;
    SharedRecord(std::nullptr_t) {}  // NOLINT: implicit, as for a pointer
    SharedRecord(const SharedRecord& other) {
        if (Block* block = other.Held()) {
            block->refs.fetch_add(1, std::memory_order_relaxed);
            Put(block);
        }
    }
    SharedRecord(SharedRecord&& other) noexcept { Steal(other.bytes_); }
    // From a holder of the record as a non-const T.
    template <typename From, typename = std::enable_if_t<std::is_same_v<const From, T> && !std::is_same_v<From, T>>>
    SharedRecord(SharedRecord<From>&& other) noexcept {  // NOLINT: implicit, as for std::shared_ptr
        Steal(other.bytes_);
    }
    SharedRecord& operator=(const SharedRecord& other) {
        if (this != &other) {
            SharedRecord copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    SharedRecord& operator=(SharedRecord&& other) noexcept {
        if (this != &other) {
            Free();
            Steal(other.bytes_);
        }
        return *this;
    }
    SharedRecord& operator=(std::nullptr_t) {
        Free();
        return *this;
    }
    ~SharedRecord() { Free(); }

    T* get() const { return Held() ? &Held()->value : nullptr; }
    T& operator*() const { return *get(); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return Held() != nullptr; }
    void reset() { Free(); }

    friend bool operator==(const SharedRecord& a, const SharedRecord& b) { return a.get() == b.get(); }
    friend bool operator!=(const SharedRecord& a, const SharedRecord& b) { return a.get() != b.get(); }
    friend bool operator==(const SharedRecord& a, std::nullptr_t) { return !a; }
    friend bool operator!=(const SharedRecord& a, std::nullptr_t) { return bool(a); }

    template <typename Made, typename... Args>
    friend SharedRecord<Made> MakeSharedRecord(Args&&... args);

private:
    template <typename>
    friend class SharedRecord;

    Block* Held() const {
        Block* block;
        std::memcpy(&block, bytes_, sizeof(block));
        return block;
    }
    void Put(Block* block) { std::memcpy(bytes_, &block, sizeof(block)); }
    void Steal(unsigned char (&from)[sizeof(void*)]) {
        std::memcpy(bytes_, from, sizeof(bytes_));
        std::memset(from, 0, sizeof(from));
    }
    void Free() {
        Block* block = Held();
        if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
        std::memset(bytes_, 0, sizeof(bytes_));
    }

    alignas(4) unsigned char bytes_[sizeof(void*)] = {};
};

// A new record made from the arguments, held by one holder.
template <typename T, typename... Args>
SharedRecord<T> MakeSharedRecord(Args&&... args) {
    SharedRecord<T> made;
    made.Put(new SharedRecordBlock<std::remove_const_t<T>>{{1}, std::remove_const_t<T>(std::forward<Args>(args)...)});
    return made;
}
