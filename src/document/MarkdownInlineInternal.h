// MarkdownInlineInternal.h - the inline parser's own state beyond the tree, for the reader's files only.
//
// What keeps hostile input linear: the backtick runs of the text (so that each code span opener finds
// its closer by binary search), the index below which link openers are inactive, and the last terminator
// of each HTML construct (so that thousands of unclosed openers do not each search to the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct InlineHorizons {
    struct BacktickRun {
        size_t start;
        size_t length;
    };
    bool backticksScanned = false;
    std::vector<BacktickRun> backtickRuns;   // every maximal run after the first opener, in text order
    std::vector<uint32_t> backtickByLength;  // indices into backtickRuns ordered by (length, position)
    size_t linkOpenersInactiveBelow = 0;     // link openers with a lower index are inactive
    // Last "-->", "?>", "]]>" and ">" of the text: 0 not searched yet, 1 none, else position + 2.
    size_t lastCommentEnd = 0, lastPiEnd = 0, lastCdataEnd = 0, lastGreater = 0;

    // Forgets the last text, keeping the lists' memory.
    void Reset() {
        backticksScanned = false;
        backtickRuns.clear();
        backtickByLength.clear();
        linkOpenersInactiveBelow = 0;
        lastCommentEnd = lastPiEnd = lastCdataEnd = lastGreater = 0;
    }
};
