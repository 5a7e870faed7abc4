// ChunkedVector.h - a sequence stored in chunks whose elements never move: growing adds a chunk instead of
// copying what is stored, so a layout of hundreds of thousands of runs is written once. The first chunks
// double (the first holds kChunk elements), so a small layout takes little and a large one few allocations;
// from kDoublings chunks on, every chunk is as large as the last doubled one, so the room beyond the
// elements stays under one such chunk instead of up to as much again as is stored. Clearing keeps the
// chunks for the next fill (a new layout of the same document needs no fresh memory); Trim gives back
// those the last fill did not reach, TrimWhenMostlyUnused only when most of the room is unused.
// Indexing, iteration, back and resize work as on std::vector; there is no contiguous data().
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <typename T, size_t kChunkShift = 12>
struct ChunkedVector {
    static constexpr size_t kChunk = size_t(1) << kChunkShift;
    // Chunks that double; each one after them holds kLargestChunk elements.
    static constexpr size_t kDoublings = 4;
    static constexpr size_t kLargestChunk = kChunk << (kDoublings - 1);

    template <bool kConst>
    struct Iterator {
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<kConst, const T*, T*>;
        using reference = std::conditional_t<kConst, const T&, T&>;
        using Owner = std::conditional_t<kConst, const ChunkedVector*, ChunkedVector*>;

        Owner owner = nullptr;
        size_t index = 0;

        operator Iterator<true>() const { return Iterator<true>{owner, index}; }
        reference operator*() const { return (*owner)[index]; }
        pointer operator->() const { return &(*owner)[index]; }
        reference operator[](difference_type n) const { return (*owner)[size_t(difference_type(index) + n)]; }
        Iterator& operator++() { ++index; return *this; }
        Iterator operator++(int) { Iterator old = *this; ++index; return old; }
        Iterator& operator--() { --index; return *this; }
        Iterator operator--(int) { Iterator old = *this; --index; return old; }
        Iterator& operator+=(difference_type n) { index = size_t(difference_type(index) + n); return *this; }
        Iterator& operator-=(difference_type n) { index = size_t(difference_type(index) - n); return *this; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) {
            return difference_type(a.index) - difference_type(b.index);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index == b.index; }
        friend bool operator!=(const Iterator& a, const Iterator& b) { return a.index != b.index; }
        friend bool operator<(const Iterator& a, const Iterator& b) { return a.index < b.index; }
        friend bool operator>(const Iterator& a, const Iterator& b) { return a.index > b.index; }
        friend bool operator<=(const Iterator& a, const Iterator& b) { return a.index <= b.index; }
        friend bool operator>=(const Iterator& a, const Iterator& b) { return a.index >= b.index; }
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using value_type = T;

    ChunkedVector() = default;
    ChunkedVector(std::initializer_list<T> items) {
        for (const T& item : items) push_back(item);
    }
    ChunkedVector(const ChunkedVector& other) {
        for (const T& item : other) push_back(item);
    }
    ChunkedVector& operator=(const ChunkedVector& other) {
        if (this != &other) {
            clear();
            for (const T& item : other) push_back(item);
        }
        return *this;
    }
    ChunkedVector(ChunkedVector&& other) noexcept
        : chunks(std::move(other.chunks)),
          count(std::exchange(other.count, 0)),
          tail(std::exchange(other.tail, nullptr)),
          tailEnd(std::exchange(other.tailEnd, nullptr)) {}
    ChunkedVector& operator=(ChunkedVector&& other) noexcept {
        if (this != &other) {
            Release();
            chunks = std::move(other.chunks);
            count = std::exchange(other.count, 0);
            tail = std::exchange(other.tail, nullptr);
            tailEnd = std::exchange(other.tailEnd, nullptr);
        }
        return *this;
    }
    ~ChunkedVector() { Release(); }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](size_t i) {
        size_t offset;
        const size_t k = ChunkOf(i, offset);
        return chunks[k][offset];
    }
    const T& operator[](size_t i) const {
        size_t offset;
        const size_t k = ChunkOf(i, offset);
        return chunks[k][offset];
    }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[count - 1]; }
    const T& back() const { return (*this)[count - 1]; }
    iterator begin() { return iterator{this, 0}; }
    iterator end() { return iterator{this, count}; }
    const_iterator begin() const { return const_iterator{this, 0}; }
    const_iterator end() const { return const_iterator{this, count}; }

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if (tail == tailEnd) FindTail();
        T* slot = tail;
        ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
        ++tail;
        ++count;
        return *slot;
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    void pop_back() {
        --count;
        (*this)[count].~T();
        tail = tailEnd = nullptr;
    }
    void resize(size_t n) {
        while (count > n) pop_back();
        while (count < n) emplace_back();
    }
    // Destroys the elements, chunk by chunk; the chunks stay for the next fill.
    void clear() {
        for (size_t k = 0, first = 0; first < count; first += ChunkSize(k), ++k) {
            T* chunk = chunks[k];
            const size_t n = std::min(ChunkSize(k), count - first);
            for (size_t i = 0; i < n; ++i) chunk[i].~T();
        }
        count = 0;
        tail = tailEnd = nullptr;
    }
    // Gives back the chunks past the elements stored.
    void Trim() {
        tail = tailEnd = nullptr;
        const size_t used = UsedChunks();
        while (chunks.size() > used) {
            std::allocator<T>().deallocate(chunks.back(), ChunkSize(chunks.size() - 1));
            chunks.pop_back();
        }
    }
    // Trims when the elements fill less than a quarter of the room: a fill of about the same size keeps
    // every chunk.
    void TrimWhenMostlyUnused() {
        if (4 * count < capacity()) Trim();
    }
    size_t ChunkCount() const { return chunks.size(); }
    // The elements the chunks held can store without another chunk.
    size_t capacity() const { return CapacityOf(chunks.size()); }
    // The elements the next chunk holds.
    size_t NextChunkSize() const { return ChunkSize(chunks.size()); }

private:
    // Points tail at the slot of the next element and tailEnd at the end of its chunk, adding the chunk
    // when the last one is full.
    void FindTail() {
        if (count == capacity()) {
            // Room for the chunk's pointer first, so that the push below cannot throw and lose the chunk; the
            // pointers double their room, so that adding a chunk seldom moves them.
            if (chunks.size() == chunks.capacity())
                chunks.reserve(std::max<size_t>(kFirstChunkPointers, 2 * chunks.size()));
            chunks.push_back(std::allocator<T>().allocate(NextChunkSize()));
        }
        size_t offset;
        const size_t k = ChunkOf(count, offset);
        tail = chunks[k] + offset;
        tailEnd = chunks[k] + ChunkSize(k);
    }

    void Release() {
        clear();
        Trim();
        chunks.clear();
        chunks.shrink_to_fit();
    }

    // Room for chunk pointers the first chunk takes.
    static constexpr size_t kFirstChunkPointers = 8;
    // The elements the doubled chunks hold together.
    static constexpr size_t kDoubledElements = (kChunk << kDoublings) - kChunk;
    static constexpr size_t kLargestShift = kChunkShift + kDoublings - 1;

    static size_t ChunkSize(size_t k) { return k < kDoublings ? kChunk << k : kLargestChunk; }
    static size_t CapacityOf(size_t chunkCount) {
        return chunkCount <= kDoublings ? (kChunk << chunkCount) - kChunk
                                        : kDoubledElements + (chunkCount - kDoublings) * kLargestChunk;
    }
    // The chunk of element i and its place there: doubled chunk k holds the elements from
    // kChunk * (2^k - 1) on, and the chunks after them kLargestChunk each.
    static size_t ChunkOf(size_t i, size_t& offset) {
        if (i >= kDoubledElements) {
            const size_t past = i - kDoubledElements;
            offset = past & (kLargestChunk - 1);
            return kDoublings + (past >> kLargestShift);
        }
        const unsigned long long first = (i + kChunk) >> kChunkShift;  // 1 or more
        const size_t k = size_t(63 - __builtin_clzll(first));
        offset = i + kChunk - (kChunk << k);
        return k;
    }
    size_t UsedChunks() const {
        size_t offset;
        return count == 0 ? 0 : ChunkOf(count - 1, offset) + 1;
    }

    std::vector<T*> chunks;
    size_t count = 0;
    // While they differ, the slot of the next element and the end of its chunk, so that adding an element
    // takes neither the chunk's place nor its size; equal when they must be found again.
    T* tail = nullptr;
    T* tailEnd = nullptr;
};
