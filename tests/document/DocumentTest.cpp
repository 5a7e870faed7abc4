/*
 * Tests the defaults of a new list item, how AddLink numbers links, and ToLowerCopy.
 */
#include "document/Document.h"

#include <gtest/gtest.h>

TEST(DocumentModel, NewBlocksAndLinks) {
    Document doc;
    Block& list = doc.root.AppendChild(BlockKind::List);
    Block& item = list.AppendChild(BlockKind::ListItem);
    EXPECT_EQ(item.task, TaskState::None);
    EXPECT_EQ(static_cast<int>(item.task), 255);
    EXPECT_EQ(item.start, 1);
    EXPECT_EQ(item.id, -1);
    EXPECT_EQ(doc.nextId, 0);

    // AddLink does not merge repeated URLs: the same URL with another title gets a new index, and
    // urls and titles stay parallel.
    EXPECT_EQ(doc.AddLink(L"https://a", L""), 0);
    EXPECT_EQ(doc.AddLink(L"https://a", L"t"), 1);
    ASSERT_EQ(doc.linkUrls.size(), doc.linkTitles.size());
    EXPECT_EQ(doc.linkUrls[1], L"https://a");
    EXPECT_EQ(doc.linkTitles[1], L"t");

    Block& para = doc.root.AppendChild(BlockKind::Paragraph);
    para.AddSpan(L"", 0, -1);
    para.AddSpan(L"x", SpanStyle::Bold, 0);
    ASSERT_EQ(para.spans.size(), 2u);  // empty text kept, never merged
    EXPECT_EQ(para.spans[1].style, SpanStyle::Bold);
}

TEST(DocumentModel, ToLowerCopyChangesAsciiCapitalsOnly) {
    // Only A to Z are lowered; units above the ASCII range stay as they are, and so do the
    // neighbours "@", "[", "`" and "{".
    EXPECT_EQ(ToLowerCopy(std::wstring{wchar_t(0xC4), L'B', L'C'}), (std::wstring{wchar_t(0xC4), L'b', L'c'}));
    EXPECT_EQ(ToLowerCopy(std::wstring(1, wchar_t(0x130))), std::wstring(1, wchar_t(0x130)));
    EXPECT_EQ(ToLowerCopy(L"AZaz@[`{09"), L"azaz@[`{09");
}
