// PooledList.h - the lists of spans and child blocks of the document model, and the store they are cut from.
//
// A PooledList is a growable array like std::vector whose elements may stand in a chunk that many lists of
// one document share. The readers place the lists of a document in a ListStore, which fills one chunk after
// another, so that the spans and children of thousands of blocks cost a handful of allocations instead of
// one list each. Every list owns its elements alone: copying a list copies its elements into storage of its
// own, and each list destroys its own elements. A chunk counts the lists in it (and the store that fills
// it) and is freed with the last of them, so a list stays valid wherever its block is moved.
//
// A list grows in place while its room ends where its chunk's used room ends; otherwise it moves its
// elements to storage of its own, as a vector does when it grows (references to them are then stale).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <utility>

#include "document/ReaderWork.h"

// The counted header of room for elements that follows it in the same allocation.
struct alignas(8) ListChunk {
    std::atomic<uint32_t> refs;
    uint32_t used;      // elements' room taken, from the start
    uint32_t capacity;  // elements' room in all
};

template <typename T>
class ListStore;

template <typename T>
class PooledList {
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<T*>;
    using const_reverse_iterator = std::reverse_iterator<const T*>;

    PooledList() = default;
    PooledList(std::initializer_list<T> items) {
        reserve(items.size());
        for (const T& item : items) push_back(item);
    }
    PooledList(const PooledList& other) {
        reserve(other.size_);
        for (const T& item : other) push_back(item);
    }
    PooledList(PooledList&& other) noexcept { Steal(other); }
    PooledList& operator=(const PooledList& other) {
        if (this != &other) {
            PooledList copy(other);
            swap(copy);
        }
        return *this;
    }
    PooledList& operator=(PooledList&& other) noexcept {
        if (this != &other) {
            Free();
            Steal(other);
        }
        return *this;
    }
    ~PooledList() { Free(); }

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T& front() { return data_[0]; }
    const T& front() const { return data_[0]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }

    void reserve(size_t count) {
        if (count > capacity_ && !GrowInPlace(count - capacity_)) MoveTo(count);
    }

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == capacity_ && !GrowInPlace(std::max<size_t>(capacity_, 1))) {
            // The new element is made before the old ones move: the arguments may refer to one of them.
            const size_t grown = std::max<size_t>(capacity_ * 2, 1);
            ListChunk* chunk = NewChunk(grown);
            T* room = Room(chunk);
            try {
                new (room + size_) T(std::forward<Args>(args)...);
            } catch (...) {
                DropRef(chunk);
                throw;
            }
            Adopt(chunk, room, grown);
        } else {
            new (data_ + size_) T(std::forward<Args>(args)...);
        }
        return data_[size_++];
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    void pop_back() { data_[--size_].~T(); }
    void clear() {
        while (size_ > 0) pop_back();
    }
    void swap(PooledList& other) noexcept {
        std::swap(chunk_, other.chunk_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    friend class ListStore<T>;
    static ListChunk* NewChunk(size_t capacity) {
        static_assert(alignof(T) <= alignof(ListChunk), "elements follow the header");
        if (capacity > UINT32_MAX / sizeof(T)) throw std::bad_alloc();
        void* memory = ::operator new(sizeof(ListChunk) + capacity * sizeof(T));
        ListChunk* chunk = new (memory) ListChunk;
        chunk->refs.store(1, std::memory_order_relaxed);
        chunk->used = static_cast<uint32_t>(capacity);
        chunk->capacity = static_cast<uint32_t>(capacity);
        CountModelChunk(ChunkBytes(chunk));
        return chunk;
    }
    static size_t ChunkBytes(const ListChunk* chunk) { return sizeof(ListChunk) + chunk->capacity * sizeof(T); }
    static T* Room(ListChunk* chunk) { return reinterpret_cast<T*>(chunk + 1); }
    static void DropRef(ListChunk* chunk) {
        if (chunk && chunk->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            UncountModelChunk(ChunkBytes(chunk));
            chunk->~ListChunk();
            ::operator delete(chunk);
        }
    }

    // Takes `more` room past the list's room when nothing in the chunk follows it.
    bool GrowInPlace(size_t more) {
        if (!chunk_ || data_ + capacity_ != Room(chunk_) + chunk_->used || chunk_->capacity - chunk_->used < more) {
            return false;
        }
        chunk_->used += static_cast<uint32_t>(more);
        capacity_ += static_cast<uint32_t>(more);
        return true;
    }

    // Moves the elements into room of their own for `count` elements.
    void MoveTo(size_t count) {
        ListChunk* chunk = NewChunk(count);
        Adopt(chunk, Room(chunk), count);
    }

    // Moves the elements into the chunk's room (whose reference the list takes) and leaves the old room.
    void Adopt(ListChunk* chunk, T* room, size_t capacity) {
        for (uint32_t i = 0; i < size_; ++i) {
            new (room + i) T(std::move(data_[i]));
            data_[i].~T();
        }
        DropRef(chunk_);
        chunk_ = chunk;
        data_ = room;
        capacity_ = static_cast<uint32_t>(capacity);
    }

    void Free() {
        clear();
        DropRef(chunk_);
        chunk_ = nullptr;
        data_ = nullptr;
        capacity_ = 0;
    }

    void Steal(PooledList& other) {
        chunk_ = other.chunk_;
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.chunk_ = nullptr;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }

    ListChunk* chunk_ = nullptr;
    T* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

// Places lists in chunks that grow from small to large, so that a small document takes little memory and a
// large one few allocations. A copied store places on into the same chunk (each placement takes room no
// list holds yet).
template <typename T>
class ListStore {
public:
    ListStore() = default;
    ListStore(const ListStore& other) : open_(other.open_), nextCapacity_(other.nextCapacity_) { AddRef(open_); }
    ListStore& operator=(const ListStore& other) {
        AddRef(other.open_);
        PooledList<T>::DropRef(open_);
        open_ = other.open_;
        nextCapacity_ = other.nextCapacity_;
        return *this;
    }
    ~ListStore() { PooledList<T>::DropRef(open_); }

    // Gives an empty list room for `count` elements in the chunk being filled (a long list gets its own).
    void Place(PooledList<T>& list, size_t count) {
        if (!list.empty() || list.capacity() >= count || count == 0) {
            list.reserve(count);
            return;
        }
        if (!open_ || open_->capacity - open_->used < count) {
            if (nextCapacity_ == 0) nextCapacity_ = kFirstChunk;
            if (count > nextCapacity_ / kOwnChunkShare) {
                list.reserve(count);
                return;
            }
            ListChunk* chunk = PooledList<T>::NewChunk(nextCapacity_);  // first: it may throw
            PooledList<T>::DropRef(open_);
            open_ = chunk;
            open_->used = 0;
            nextCapacity_ = std::min(nextCapacity_ * 2, kLargestChunk);
        }
        AddRef(open_);
        PooledList<T>::DropRef(list.chunk_);
        list.chunk_ = open_;
        list.data_ = PooledList<T>::Room(open_) + open_->used;
        list.capacity_ = static_cast<uint32_t>(count);
        open_->used += static_cast<uint32_t>(count);
    }

private:
    // A first chunk of a few kilobytes, then doubling up to just under 64 KiB, as the text store's chunks do
    // (the reason is given there).
    static constexpr size_t kFirstChunk = 4096 / sizeof(T) + 1;
    static constexpr size_t kLargestChunk = ((size_t(1) << 16) - 64) / sizeof(T);
    // A list longer than this share of a chunk gets room of its own, so that starting a new chunk for it
    // never leaves much of the old one unused.
    static constexpr size_t kOwnChunkShare = 4;

    static void AddRef(ListChunk* chunk) {
        if (chunk) chunk->refs.fetch_add(1, std::memory_order_relaxed);
    }

    ListChunk* open_ = nullptr;
    size_t nextCapacity_ = 0;
};
