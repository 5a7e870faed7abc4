/*
 * Tests LayoutDocument on small documents, built either by hand with AppendChild and AddParagraph
 * or by ParseMarkdownDocument, and laid out with TestStyle. Each test checks the Layout that comes
 * out: the kind, rect, colour and baseline of its runs, its lines, shown text, height and heading
 * positions. The expected numbers assume a box 600 wide and a font size of 20, so two font sizes
 * is 40 and 1.5 font sizes is 30. Labels gives a list's markers in reading order so they can be
 * compared with one vector.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "LayoutFixtures.h"
#include "document/MarkdownDocument.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"

namespace {

// Label texts from left to right and top to bottom (markers of nested lists are made before their
// item's own marker).
std::vector<std::wstring> Labels(const Layout& layout) {
    std::vector<const ::Run*> labels;
    for (const ::Run& run : layout.runs)
        if (run.kind == RunKind::Label) labels.push_back(&run);
    // Sorting by top and then by left restores reading order. stable_sort keeps creation order for
    // runs at the same position.
    std::stable_sort(labels.begin(), labels.end(), [](const ::Run* a, const ::Run* b) {
        return a->rect.top != b->rect.top ? a->rect.top < b->rect.top : a->rect.left < b->rect.left;
    });
    std::vector<std::wstring> out;
    for (const ::Run* run : labels) out.emplace_back(layout.LabelOf(*run));
    return out;
}

TEST(BlockLayout, OrderedListNumbersFromStartAndTasksTakeNoNumber) {
    Document doc;
    Block& list = doc.root.AppendChild(BlockKind::List);
    list.ordered = 1;
    list.start = 7;
    list.tight = 1;
    // The item with the checkbox gets no label. Numbering skips it and continues, so the three
    // numbered items read 7, 8 and 9.
    for (const wchar_t* text : {L"seven", L"task", L"eight", L"nine"}) {
        Block& item = list.AppendChild(BlockKind::ListItem);
        AddParagraph(item, text);
        if (std::wstring(text) == L"task") item.task = TaskState::Checked;
    }
    Layout layout;
    LayoutDocument(layout, doc, TestStyle());
    EXPECT_EQ(Labels(layout), (std::vector<std::wstring>{L"7.", L"8.", L"9."}));
    int boxes = int(std::count_if(layout.runs.begin(), layout.runs.end(),
                                  [](const ::Run& r) { return r.kind == RunKind::Checkbox && r.checked; }));
    EXPECT_EQ(boxes, 1);
    // Each marker sits on the baseline of its item's first line, left of the item's text.
    const ::Run* seven = FindTextRun(layout, L"seven");
    ASSERT_NE(seven, nullptr);
    // This is the first label made. With no nesting that is the marker of "seven".
    const ::Run& marker = *std::find_if(layout.runs.begin(), layout.runs.end(),
                                      [](const ::Run& r) { return r.kind == RunKind::Label; });
    EXPECT_EQ(marker.baseline, seven->baseline);
    EXPECT_LE(marker.rect.right, seven->rect.left);
}

TEST(BlockLayout, OrderedListNumbersKeepEveryDigit) {
    // The numbers are written digit by digit: where they gain a digit, from zero, and past a 32-bit start.
    for (int32_t start : {0, 9, 99, 2147483647}) {
        Document doc;
        Block& list = doc.root.AppendChild(BlockKind::List);
        list.ordered = 1;
        list.start = start;
        for (int i = 0; i < 2; ++i) AddParagraph(list.AppendChild(BlockKind::ListItem), L"item");
        Layout layout;
        LayoutDocument(layout, doc, TestStyle());
        EXPECT_EQ(Labels(layout), (std::vector<std::wstring>{std::to_wstring(int64_t(start)) + L".",
                                                             std::to_wstring(int64_t(start) + 1) + L"."}));
    }
}

// A marker never starts left of the page's margin nor ends past its right one: where the widest number
// would not fit in the usual indent of two font sizes, the list's indent grows to hold it, and its items'
// text moves with it.
TEST(BlockLayout, LongNumberMarkersStayInsideThePage) {
    static const struct {
        const wchar_t* markdown;
        // A start right of 40 (two font sizes, the usual indent) counts as grown.
        int grows;  // the text of the items starts right of the usual indent: 1, or 0; -1 not looked at
    } kCases[] = {
        {L"1. item\n2. item\n", 0},
        {L"99998. item\n99999. item\n100000. item\n", 1},
        {L"123456789. item\n", 1},
        {L"- [ ] task\n- outer\n\n  99998. item\n  99999. item\n", -1},
        {L"> 12345. item\n", -1},
        {L"99999. [x] done\n99999. item\n", 1},
        {L"9999. \u05E9\u05DC\u05D5\u05DD\n10000. \u05E2\u05D5\u05DC\u05DD\n", -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.markdown);
        Document doc;
        ParseMarkdownDocument(std::wstring_view(c.markdown), doc);
        Layout layout;
        LayoutDocument(layout, doc, TestStyle());
        std::vector<const ::Run*> markers;
        for (const ::Run& run : layout.runs)
            if (run.kind == RunKind::Label || run.kind == RunKind::Checkbox) markers.push_back(&run);
        ASSERT_FALSE(markers.empty());
        for (const ::Run* marker : markers) {
            EXPECT_GE(marker->rect.left, 0) << testing::PrintToString(std::wstring(layout.LabelOf(*marker)));
            EXPECT_LE(marker->rect.right, 600) << testing::PrintToString(std::wstring(layout.LabelOf(*marker)));
        }
        // Each item's text lies beside its marker, on the far side of it from the margin.
        int textLeft = 600;
        for (const ::Run* marker : markers) {
            if (marker->kind != RunKind::Label) continue;
            // A marker starting right of the middle of the 600-wide box belongs to right-to-left
            // text, so that text must end at or before the marker's left edge.
            const bool right = marker->rect.left > 300;
            for (const ::Run* run : TextRuns(layout)) {
                if (run->baseline != marker->baseline) continue;
                if (right)
                    EXPECT_LE(run->rect.right, marker->rect.left);
                else
                    EXPECT_LE(marker->rect.right, run->rect.left);
                // textLeft starts at 600, the box's right edge, and ends as the leftmost text
                // beside any label.
                textLeft = std::min(textLeft, int(run->rect.left));
            }
        }
        if (c.grows >= 0) EXPECT_EQ(textLeft > 40, c.grows == 1) << "the text starts at " << textLeft;
    }
}

TEST(BlockLayout, BulletsFollowDepth) {
    Document doc;
    Block* list = &doc.root.AppendChild(BlockKind::List);
    // Each item's nested list hangs from that item, so the four items lie at depths 0 to 3.
    for (int depth = 0; depth < 4; ++depth) {
        Block& item = list->AppendChild(BlockKind::ListItem);
        AddParagraph(item, L"level");
        list = &item.AppendChild(BlockKind::List);
    }
    Layout layout;
    LayoutDocument(layout, doc, TestStyle());
    // The bullets cycle through three shapes, so depth 3 uses the same bullet as depth 0.
    EXPECT_EQ(Labels(layout), (std::vector<std::wstring>{L"\u2022", L"\u25E6", L"\u25AA", L"\u2022"}));
}

TEST(BlockLayout, NestedQuoteBarsLieUnderTheirContent) {
    Document doc;
    Block& outer = doc.root.AppendChild(BlockKind::Quote);
    AddParagraph(outer, L"outer");
    Block& inner = outer.AppendChild(BlockKind::Quote);
    AddParagraph(inner, L"inner");
    RenderStyle style = TestStyle();
    Layout layout;
    LayoutDocument(layout, doc, style);

    std::vector<size_t> bars;
    for (size_t i = 0; i < layout.runs.size(); ++i)
        if (layout.runs[i].kind == RunKind::Fill && layout.runs[i].colour == style.quoteBar) bars.push_back(i);
    ASSERT_EQ(bars.size(), 2u);
    const ::Run& outerBar = layout.runs[bars[0]];
    const ::Run& innerBar = layout.runs[bars[1]];
    const ::Run* outerText = FindTextRun(layout, L"outer");
    const ::Run* innerText = FindTextRun(layout, L"inner");
    ASSERT_TRUE(outerText && innerText);
    // Made before the text they stand beside, so painted under it.
    auto indexOf = [&](const ::Run* run) {
        size_t i = 0;
        while (i < layout.runs.size() && &layout.runs[i] != run) ++i;
        return i;
    };
    EXPECT_LT(bars[0], indexOf(outerText));
    EXPECT_LT(bars[1], indexOf(innerText));
    // The outer bar spans both paragraphs, the inner one its own; each lies left of its text.
    EXPECT_EQ(outerBar.rect.left, 0);
    EXPECT_EQ(outerBar.rect.bottom, layout.height);
    EXPECT_LE(outerBar.rect.top, outerText->rect.top);
    EXPECT_LE(innerBar.rect.top, innerText->rect.top);
    EXPECT_GE(innerBar.rect.bottom, innerText->rect.bottom);
    EXPECT_GT(innerBar.rect.left, outerBar.rect.right);
    EXPECT_LT(innerBar.rect.right, innerText->rect.left);
    EXPECT_EQ(outerText->colour, style.mutedText);
}

TEST(BlockLayout, EmptyQuoteKeepsItsBarAndAlertShowsTitle) {
    Document doc;
    Block& alert = doc.root.AppendChild(BlockKind::Quote);
    alert.level = uint8_t(AlertKind::Warning);
    // The second quote holds a paragraph with no spans, so it has nothing to show but its bar.
    doc.root.AppendChild(BlockKind::Quote).AppendChild(BlockKind::Paragraph);  // a paragraph without spans
    RenderStyle style = TestStyle();
    Layout layout;
    LayoutDocument(layout, doc, style);
    EXPECT_NE(layout.text.find(L"Warning\n"), std::wstring::npos);
    std::vector<const ::Run*> bars;
    for (const ::Run& run : layout.runs)
        if (run.kind == RunKind::Fill) bars.push_back(&run);
    ASSERT_EQ(bars.size(), 2u);
    // The alert's bar uses the alert colour, index 4 for Warning, instead of quoteBar.
    EXPECT_EQ(bars[0]->colour, style.alertColors[4]);
    EXPECT_EQ(bars[1]->colour, style.quoteBar);
    // With no content the bar still keeps a height of 1.5 font sizes.
    EXPECT_EQ(bars[1]->rect.bottom - bars[1]->rect.top, 30);  // 1.5 font sizes
}

TEST(BlockLayout, DetailsToggleOpensAndShuts) {
    Document doc;
    Block& details = doc.root.AppendChild(BlockKind::Details);
    details.id = doc.nextId++;
    AddParagraph(details, L"hidden body");
    // A details block's toggle is reported as a negative link id, -(id + 2). The HitTestLink check
    // at the middle of the summary shows it is clickable.
    const int toggle = -(details.id + 2);
    AddParagraph(doc.root, L"after");
    RenderStyle style = TestStyle();

    Layout shut;
    LayoutDocument(shut, doc, style);
    EXPECT_EQ(shut.text, L" Details\nafter\n");
    EXPECT_EQ(shut.text.find(L"hidden"), std::wstring::npos);
    const ::Run* summary = FindTextRun(shut, L"Details");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->linkId, toggle);
    POINT middle = {(summary->rect.left + summary->rect.right) / 2, (summary->rect.top + summary->rect.bottom) / 2};
    EXPECT_EQ(shut.HitTestLink(middle.x, middle.y), toggle);

    // expanded is indexed by block id. Filling one entry per id handed out opens every details
    // block.
    style.expanded.assign(size_t(doc.nextId), 1);
    Layout open;
    LayoutDocument(open, doc, style);
    EXPECT_NE(open.text.find(L"hidden body\n"), std::wstring::npos);
    EXPECT_GT(open.height, shut.height);
    const ::Run* after = FindTextRun(open, L"after");
    ASSERT_NE(after, nullptr);
    EXPECT_GT(after->rect.top, FindTextRun(shut, L"after")->rect.top);
    // The chevron shows the state.
    std::vector<std::wstring> shutLabels = Labels(shut), openLabels = Labels(open);
    EXPECT_NE(std::find(shutLabels.begin(), shutLabels.end(), L"\uE76C"), shutLabels.end());
    EXPECT_NE(std::find(openLabels.begin(), openLabels.end(), L"\uE70D"), openLabels.end());
}

TEST(BlockLayout, GapsCollapseToTheLarger) {
    Document doc;
    AddParagraph(doc.root, L"para");
    Block& heading = AddParagraph(doc.root, L"head", BlockKind::Heading);
    heading.level = 3;
    AddParagraph(doc.root, L"para");
    Layout layout;
    LayoutDocument(layout, doc, TestStyle());
    ASSERT_EQ(layout.lines.size(), 3u);
    // Between the paragraph and the heading the gap is the larger of the paragraph's gap (1 font
    // size) and the heading's (1.5), not their sum. After the heading the gap is 20.
    EXPECT_EQ(layout.lines[1].top - layout.lines[0].bottom, 30);  // 1.5 font sizes, not 1 + 1.5
    EXPECT_EQ(layout.lines[2].top - layout.lines[1].bottom, 20);
}

TEST(BlockLayout, HeadingRuleAndHeadingPosition) {
    Document doc;
    AddParagraph(doc.root, L"intro");
    Block& heading = AddParagraph(doc.root, L"Title", BlockKind::Heading);
    heading.level = 1;
    heading.id = 0;
    doc.headings.push_back(Heading{1, SharedText(L"Title"), SharedText(L"title")});
    RenderStyle style = TestStyle();
    Layout layout;
    LayoutDocument(layout, doc, style);
    ASSERT_EQ(layout.headingY.size(), 1u);
    // headingY records the top of each heading's line, in the order of doc.headings.
    EXPECT_EQ(layout.headingY[0], layout.lines[1].top);
    // The level-1 heading's rule is the last run made. It spans the full width of 600 and ends at
    // the bottom of the layout.
    const ::Run& rule = layout.runs.back();
    EXPECT_EQ(rule.kind, RunKind::Fill);
    EXPECT_EQ(rule.colour, style.border);
    EXPECT_EQ(rule.rect.right - rule.rect.left, 600);
    EXPECT_EQ(rule.rect.bottom, layout.height);
}

TEST(BlockLayout, FrontMatterCaptionCountsLines) {
    Document doc;
    Block& front = doc.root.AppendChild(BlockKind::FrontMatter);
    front.id = doc.nextId++;
    front.text = L"title: x\nauthor: y\ndate: z\n";
    RenderStyle style = TestStyle();
    Layout shut;
    LayoutDocument(shut, doc, style);
    // The caption counts the three newline-ended lines of the front matter text.
    EXPECT_EQ(shut.text, L" Front Matter \u00B7 3 lines\n");
    EXPECT_EQ(shut.runs.front().kind, RunKind::RoundBox);
    EXPECT_EQ(shut.runs.front().rect.bottom, shut.height);

    // A single entry opens the front matter, since the block took the first id.
    style.expanded.assign(1, 1);
    Layout open;
    LayoutDocument(open, doc, style);
    EXPECT_EQ(open.text, L" Front Matter \u00B7 3 lines\ntitle: x\nauthor: y\ndate: z\n");
    EXPECT_GT(open.height, shut.height);
}

TEST(BlockLayout, EmptyDocument) {
    Document doc;
    RenderStyle style = TestStyle();
    style.contentWidth = 10;
    Layout layout;
    LayoutDocument(layout, doc, style);
    EXPECT_EQ(layout.height, 0);
    EXPECT_TRUE(layout.lines.empty());
    // Even with contentWidth set to 10, the empty layout reports a width of 50.
    EXPECT_EQ(layout.width, 50);
}

TEST(BlockLayout, ErrorOutputIsDrawnInDeletedColourWithoutPanel) {
    Document doc;
    Block& output = doc.root.AppendChild(BlockKind::Output);
    output.error = 1;
    output.text = L"Traceback";
    RenderStyle style = TestStyle();
    style.deletedColor = RGB(200, 0, 0);
    Layout layout;
    LayoutDocument(layout, doc, style);
    // Error output gets no panel run, only its text in deletedColor, indented 10.
    ASSERT_EQ(layout.runs.size(), 1u);
    EXPECT_EQ(layout.runs[0].kind, RunKind::Text);
    EXPECT_EQ(layout.runs[0].colour, style.deletedColor);
    EXPECT_EQ(layout.runs[0].rect.left, 10);
}

TEST(BlockLayout, RightToLeftListPutsMarkersOnTheRight) {
    Document doc;
    Block& list = doc.root.AppendChild(BlockKind::List);
    AddParagraph(list.AppendChild(BlockKind::ListItem), L"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    Layout layout;
    LayoutDocument(layout, doc, TestStyle());
    const ::Run* marker = nullptr;
    for (const ::Run& run : layout.runs)
        if (run.kind == RunKind::Label) marker = &run;
    ASSERT_NE(marker, nullptr);
    // The marker sits in the indent on the right: 600 - 40 + 8 = 568.
    EXPECT_EQ(marker->rect.left, 600 - 40 + 8);  // box width - indent + 0.4 font sizes
    const ::Run& text = *TextRuns(layout).front();
    EXPECT_LE(text.rect.right, 560);
    EXPECT_TRUE(text.rtl);
}

}  // namespace

namespace {

TEST(BlockLayout, TheShownTextIsWrittenIntoRoomReservedOnce) {
    // Paragraphs, headings, lists, a table, a quote and code with tabs, many times over: the text fills
    // room reserved from the document, where doubling would leave up to as much again unused.
    std::wstring markdown;
    for (int i = 0; i < 300; ++i) {
        markdown += L"# Part " + std::to_wstring(i) + L"\n\nSome *words* and `code` in a paragraph,\nwrapped.\n\n"
                    L"- one\n- two [link](https://example.com/" + std::to_wstring(i) + L")\n\n"
                    L"| a | b |\n|---|---|\n| 1 | 2 |\n\n> quoted\n\n```\n\tint x;\n\t\ty = 2;\n```\n\n";
    }
    Document doc;
    ParseMarkdownDocument(markdown, doc);
    Layout layout;
    // Laying out twice the markdown as source leaves a large buffer in layout.text. The next
    // LayoutDocument must shrink it to fit its own text.
    LayoutSource(layout, markdown + markdown, L"markdown", TestStyle());
    const size_t sourceRoom = layout.text.capacity();
    LayoutDocument(layout, doc, TestStyle());
    const size_t shown = layout.text.size();
    ASSERT_GT(shown, 30000u);
    // The shown text may leave at most a quarter of its size unused, within 1.25 times its length.
    EXPECT_LE(layout.text.capacity(), shown + shown / 4);
    EXPECT_LT(layout.text.capacity(), sourceRoom / 2) << "the source view's room is given back";
    // A second layout into the same Layout gives the same text and stays within the same bound.
    LayoutDocument(layout, doc, TestStyle());
    EXPECT_EQ(layout.text.size(), shown);
    EXPECT_LE(layout.text.capacity(), shown + shown / 4);
}

}  // namespace
