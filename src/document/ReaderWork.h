// ReaderWork.h - a count of the steps the readers' searches take, so that tests can bound the work a
// hostile input costs per input unit, which holds on any machine where a timing would not.
//
// The searches that could restart from every position (scans for a closer, walks down a stack) add the
// units or entries they pass. The readers run on one thread at a time (the host's UI thread; one test at a
// time), so a plain counter serves.
#pragma once

#include <cstddef>
#include <cstdint>

extern uint64_t g_readerWork;

inline void CountReaderWork(size_t steps) { g_readerWork += steps; }
