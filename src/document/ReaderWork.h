// ReaderWork.h - what the readers spend: a count of the steps their searches take, so that tests can bound
// the work a hostile input costs per input unit, which holds on any machine where a timing would not; and
// the bytes the chunks of the document model hold, so that a reader can stop at the document's ceiling.
//
// The searches that could restart from every position (scans for a closer, walks down a stack) add the
// units or entries they pass. The readers run on one thread at a time (the host's UI thread; one test at a
// time), so a plain counter serves.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

extern uint64_t g_readerWork;

inline void CountReaderWork(size_t steps) { g_readerWork += steps; }

// The bytes held by every chunk of texts (SharedText.h) and of lists (PooledList.h) in the process, added as
// each is made and taken off as it is freed. A chunk may be freed on any thread that held a text or list of
// it, hence the atomic; a reader compares the count with where it stood when the reading began.
extern std::atomic<size_t> g_modelChunkBytes;

inline void CountModelChunk(size_t bytes) { g_modelChunkBytes.fetch_add(bytes, std::memory_order_relaxed); }
inline void UncountModelChunk(size_t bytes) { g_modelChunkBytes.fetch_sub(bytes, std::memory_order_relaxed); }
inline size_t ModelChunkBytes() { return g_modelChunkBytes.load(std::memory_order_relaxed); }
