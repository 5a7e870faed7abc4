// The layout's allocations on documents of many tiny blocks, each kind of block: its runs, lines and text
// grow in chunks and its scratch is reused from block to block, so a block, a table row or a cell costs a
// small share of an allocation. A program of its own, as it counts every allocation of the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "AllocationCount.h"
#include "document/MarkdownDocument.h"
#include "layout/BlockLayout.h"
#include "layout/Layout.h"

namespace {

// Enough blocks that one allocation each stands far above what the layout's chunks take.
constexpr size_t kInputUnits = 256 * 1024;
// Allocations per block at most: a chunk of runs or lines holds thousands of them.
constexpr double kMaxAllocationsPerBlock = 0.01;

struct TinyBlocks {
    const char* name;
    std::wstring head;   // once, before the blocks
    std::wstring block;  // repeated
    size_t blocksEach;   // the blocks one repetition makes (a row's cells)
};

std::wstring WideRow(const wchar_t* cell, size_t cells) {
    std::wstring row;
    for (size_t i = 0; i < cells; ++i) row += cell;
    return row + L"|\n";
}

TEST(LayoutAllocations, TinyBlocksCostASmallShareOfAnAllocationEach) {
    constexpr size_t kWideColumns = 50;
    const TinyBlocks shapes[] = {
        {"paragraphs", L"", L"a\n\n", 1},
        {"list items", L"", L"- a\n", 1},
        {"numbered list items, their markers past 99", L"", L"1. a\n", 1},
        {"nested quotes and lists", L"", L"> - a\n\n", 1},
        {"headings", L"", L"# h\n", 1},
        {"code fences", L"", L"```\nc\n```\n", 1},
        {"table rows", L"|h|\n|-|\n", L"|a|\n", 1},
        {"cells of a wide table", WideRow(L"|h", kWideColumns) + WideRow(L"|-", kWideColumns),
         WideRow(L"|c", kWideColumns), kWideColumns},
    };
    for (const TinyBlocks& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::wstring text = shape.head;
        size_t blocks = 0;
        for (; text.size() < kInputUnits; blocks += shape.blocksEach) text += shape.block;
        Document document;
        ParseMarkdownDocument(text, document);
        ASSERT_FALSE(document.truncated);
        RenderStyle style;
        style.contentWidth = 800;
        Layout layout;
        const uint64_t before = g_allocations.calls;
        LayoutDocument(layout, document, style);
        const double perBlock = double(g_allocations.calls - before) / double(blocks);
        EXPECT_FALSE(layout.truncated);
        EXPECT_FALSE(layout.lines.empty());
        EXPECT_LT(perBlock, kMaxAllocationsPerBlock);
        std::printf("%s: %.4f allocations per block\n", shape.name, perBlock);
    }
}

}  // namespace
