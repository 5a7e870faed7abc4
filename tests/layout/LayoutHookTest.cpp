// The layout's hook (RenderStyle::progress): called every few hundred lines inside every kind of long
// block and between blocks, without changing what the layout makes; an answer of false ends the layout at
// once, with nothing laid out after it and no cut notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "LayoutFixtures.h"
#include "document/MarkdownDocument.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"
#include "layout/LayoutInternal.h"

namespace {

std::wstring Repeated(size_t times, const std::function<std::wstring(size_t)>& piece) {
    std::wstring out;
    for (size_t i = 0; i < times; ++i) out += piece(i);
    return out;
}

struct LongShape {
    const char* name;
    bool source;  // the source view rather than the preview
    std::wstring text;
};

// Each lays out into many hundred lines.
std::vector<LongShape> LongShapes() {
    const std::wstring words = L"Words of a paragraph that wraps over a few lines at the test's width, ";
    return {
        {"many short paragraphs", false, Repeated(3000, [](size_t i) { return L"Paragraph " + std::to_wstring(i) + L".\n\n"; })},
        {"one long paragraph", false, Repeated(600, [&](size_t) { return words; }) + L"\n"},
        {"one long code block", false, L"```cpp\n" + Repeated(4000, [](size_t i) { return L"int x" + std::to_wstring(i) + L" = 1;\n"; }) + L"```\n"},
        {"the source view of a long file", true, Repeated(4000, [](size_t i) { return L"line " + std::to_wstring(i) + L" of the file\n"; })},
        {"one long table", false, L"| a | b |\n|---|---|\n" + Repeated(3000, [](size_t i) { return L"| " + std::to_wstring(i) + L" | cell |\n"; })},
        {"one long list", false, Repeated(3000, [](size_t i) { return L"- item " + std::to_wstring(i) + L"\n"; })},
    };
}

// What the hook saw: the lines laid out at each of its calls; it answers false at call stopAt (from 1).
struct HookLog {
    const Layout* layout = nullptr;
    size_t stopAt = 0;
    std::vector<size_t> lines;
};

bool LogStep(void* context) {
    auto& log = *static_cast<HookLog*>(context);
    log.lines.push_back(log.layout->lines.size());
    return log.stopAt == 0 || log.lines.size() < log.stopAt;
}

void LayOut(const LongShape& shape, Layout& layout, HookLog* log) {
    RenderStyle style = TestStyle();
    if (log) {
        log->layout = &layout;
        style.progress.step = LogStep;
        style.progress.context = log;
    }
    if (shape.source) {
        LayoutSource(layout, shape.text, L"", style);
    } else {
        Document document;
        ParseMarkdownDocument(shape.text, document);
        LayoutDocument(layout, document, style);
    }
}

}  // namespace

TEST(LayoutHook, IsCalledEveryFewHundredLinesAndChangesNothing) {
    for (const LongShape& shape : LongShapes()) {
        SCOPED_TRACE(shape.name);
        Layout plain, hooked;
        LayOut(shape, plain, nullptr);
        HookLog log;
        LayOut(shape, hooked, &log);
        ASSERT_GT(plain.lines.size(), size_t(500));
        EXPECT_FALSE(hooked.cancelled);
        EXPECT_EQ(int64_t(log.lines.size()), hooked.work.hookSteps);
        // No stretch of lines without a call longer than a step's checks, the start and the end included.
        std::vector<size_t> marks = log.lines;
        marks.insert(marks.begin(), 0);
        marks.push_back(hooked.lines.size());
        size_t longest = 0;
        for (size_t i = 1; i < marks.size(); ++i) longest = std::max(longest, marks[i] - marks[i - 1]);
        EXPECT_LE(longest, size_t(kChecksPerLayoutStep));
        // The same layout as without the hook.
        ASSERT_EQ(hooked.lines.size(), plain.lines.size());
        ASSERT_EQ(hooked.runs.size(), plain.runs.size());
        EXPECT_EQ(hooked.height, plain.height);
        EXPECT_EQ(hooked.width, plain.width);
        EXPECT_EQ(hooked.text, plain.text);
        for (size_t i = 0; i < plain.lines.size(); ++i) {
            ASSERT_EQ(hooked.lines[i].top, plain.lines[i].top) << i;
            ASSERT_EQ(hooked.lines[i].bottom, plain.lines[i].bottom) << i;
        }
    }
}

TEST(LayoutHook, AnswerOfFalseEndsTheLayoutAtOnce) {
    for (const LongShape& shape : LongShapes()) {
        SCOPED_TRACE(shape.name);
        Layout layout;
        HookLog log;
        log.stopAt = 3;
        LayOut(shape, layout, &log);
        EXPECT_TRUE(layout.cancelled);
        EXPECT_FALSE(layout.truncated) << "a stopped layout is not a cut one";
        ASSERT_EQ(log.lines.size(), size_t(3)) << "no call after the answer";
        // At most the row of a table that was being laid out finishes.
        EXPECT_LE(layout.lines.size(), log.lines.back() + 2);
        EXPECT_EQ(layout.text.find(L"too large"), std::wstring::npos) << "no cut notice";

        // The next layout into the same record starts afresh.
        LayOut(shape, layout, nullptr);
        EXPECT_FALSE(layout.cancelled);
        EXPECT_GT(layout.lines.size(), size_t(500));
    }
}
