/*
 * Tests the line-level helpers for GFM tables and HTML blocks. These are the seven HTML block
 * start conditions, delimiter-row parsing into column alignments, and the splitting and counting
 * of row cells. Output vectors start out holding stale content to show that each call replaces
 * what they held.
 */
#include "document/MarkdownTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first condition that holds, 0 for none.
int FirstCondition(const std::wstring& s) {
    // Relies on the enum's values 1 to 7 being the seven start conditions, in order.
    for (int c = 1; c <= 7; ++c) {
        if (IsHtmlBlockStart(static_cast<HtmlBlockKind>(c), s)) return c;
    }
    return 0;
}

TEST(MarkdownTable, HtmlBlockConditions) {
    static const struct {
        const wchar_t* line;
        int condition;
    } kCases[] = {
        {L"<DIV class=\"x\">", 6}, {L"<divx>", 7},        {L"</p>", 6},           {L"<hr/>", 6},
        {L"<Script>", 1},          {L"<pre", 1},          {L"<prefix>", 7},       {L"<!x", 4},
        {L"<!1", 0},               {L"<!-- x", 2},        {L"<?php", 3},          {L"<![CDATA[x", 5},
        {L"<span>", 7},            {L"</span>  ", 7},     {L"<span>x", 0},        {L"<span", 0},
        {L"</pre>", 7},            {L"<div", 6},          {L"<div/", 0},          {L"<table>x", 6},
        {L"<", 0},                 {L"<style\tx", 1},     {L"<blockquotes>", 7},  {L"<a href='x'\n", 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(FirstCondition(c.line), c.condition) << c.line;
    // Condition 7 leaves out only the opening forms of condition 1.
    EXPECT_FALSE(IsHtmlBlockStart(HtmlBlockKind::LoneTag, L"<pre>"));
    EXPECT_TRUE(IsHtmlBlockStart(HtmlBlockKind::LoneTag, L"<div>"));
}

// Turns a braced list into a vector, so the expected alignments compare with EXPECT_EQ.
std::vector<Alignment> Columns(std::initializer_list<Alignment> a) { return a; }

TEST(MarkdownTable, DelimiterRows) {
    using A = Alignment;
    static const struct {
        const wchar_t* line;
        bool ok;
        std::vector<Alignment> columns;
    } kCases[] = {
        {L"| --- | :-: | --: | :-- |", true, Columns({A::Default, A::Center, A::Right, A::Left})},
        {L"---|---", true, Columns({A::Default, A::Default})},
        {L"| --- |", true, Columns({A::Default})},
        {L"|-", true, Columns({A::Default})},
        {L"---", false, {}},
        {L"| - - |", false, {}},
        {L"| --- || --- |", false, {}},
        {L"| : |", false, {}},
        {L"| :: |", false, {}},
        {L"| : --- |", false, {}},
        {L"|", false, {}},
        {L"", false, {}},
        {L"| --- | x |", false, {}},
    };
    for (const auto& c : kCases) {
        // Seeded with one stale entry; a successful parse must replace it, not append to it.
        std::vector<Alignment> got{A::Center};
        EXPECT_EQ(ParseTableDelimiterRow(c.line, got), c.ok) << c.line;
        if (c.ok) {
            // Failed rows leave got unspecified, so it is checked only on success.
            EXPECT_EQ(got, c.columns) << c.line;
        }
    }
}

TEST(MarkdownTable, SplitRows) {
    static const struct {
        const wchar_t* line;
        std::vector<std::wstring> cells;
    } kCases[] = {
        {L"| a | b \\| c |", {L"a", L"b \\| c"}},
        {L"a | b", {L"a", L"b"}},
        {L"", {L""}},
        {L"a|", {L"a"}},
        {L"a||", {L"a", L""}},
        {L"a\\|", {L"a\\|"}},
        {L"|", {L""}},
        {L" | x |  ", {L"x"}},
    };
    // Reused across all cases, so each split must clear the previous result.
    std::vector<std::wstring_view> got{L"stale"};
    for (const auto& c : kCases) {
        // Outer pipes and surrounding spaces are dropped, and an escaped pipe stays in its cell
        // with the backslash. An empty line, or a lone pipe, gives one empty cell.
        SplitTableRow(c.line, got);
        EXPECT_EQ(std::vector<std::wstring>(got.begin(), got.end()), c.cells) << c.line;
        EXPECT_EQ(CountTableCells(c.line, 0), c.cells.size()) << c.line;
    }
    // Counting from offset 1 skips the leading x, leaving "| a | b |", which has two cells.
    EXPECT_EQ(CountTableCells(L"x| a | b |", 1), 2u);
    EXPECT_EQ(CountTableCells(L"a", 5), 1u);
}

}  // namespace
