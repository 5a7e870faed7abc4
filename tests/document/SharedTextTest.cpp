#include "document/SharedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/MarkdownDocument.h"
#include "document/PooledList.h"
#include "DocumentDump.h"

// Texts of one store share chunks; appending to one, cutting one short or reassigning one never changes
// what another shows, and a store's texts outlive the store (the sanitizer build sees any stale read).
TEST(SharedText, TextsOfOneStoreStayApart) {
    std::vector<SharedText> texts;
    {
        TextStore store;
        texts.push_back(store.Keep(L"alpha"));
        texts.push_back(texts[0]);         // a copy: the same units
        store.Append(texts[1], L"-beta");  // extended in place, past what the original shows
        texts.push_back(store.Keep(L"gamma"));
        store.Append(texts[0], L"!");  // no longer at the end: copied
        texts[2].Truncate(3);
        store.Append(texts[2], L"ZZ");  // cut short: its old units may be another text's, so copied
        texts.push_back(store.Keep(std::wstring(5000, L'x')));  // longer than a chunk's share: its own chunk
        TextStore copy = store;  // writes on into the same chunk, after what the first store took
        texts.push_back(copy.Keep(L"one"));
        texts.push_back(store.Keep(L"two"));
    }
    const std::vector<std::wstring> expected = {L"alpha!", L"alpha-beta", L"gamZZ", std::wstring(5000, L'x'),
                                                L"one",    L"two"};
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], expected[i]) << i;

    SharedText own = texts[4];
    own += L" and more";
    own = own.substr(4);  // from a view of itself
    EXPECT_EQ(own, L"and more");
    EXPECT_EQ(texts[4], L"one");
    SharedText grown;
    for (int i = 0; i < 1000; ++i) grown += L"ab";
    EXPECT_EQ(grown.size(), 2000u);
    EXPECT_EQ(grown.substr(1996), L"abab");
    EXPECT_TRUE(SharedText().empty());
    EXPECT_EQ(SharedText().data()[0], L'\0');
}

// A Document's texts go wherever its blocks go: into another document, or on after it is gone.
// A text grown piece by piece while other texts are kept between the pieces (a paragraph's text around
// empty links, whose targets the document keeps in the same store) moves a bounded number of times, not
// once per piece; the sanitizer build sees a stale read, a document of such links shows all of its text.
TEST(SharedText, TextGrownBetweenOtherTextsMovesRarely) {
    TextStore store;
    SharedText grown = store.Keep(L"a ");
    std::wstring expected = L"a ";
    std::vector<SharedText> between;
    int moves = 0;
    const int pieces = 20000;
    for (int i = 0; i < pieces; ++i) {
        between.push_back(store.Keep(L"u" + std::to_wstring(i)));
        const wchar_t* before = grown.data();
        store.Append(grown, L"a ");
        expected += L"a ";
        if (grown.data() != before) ++moves;
    }
    EXPECT_EQ(grown, expected);
    EXPECT_EQ(between.back(), L"u" + std::to_wstring(pieces - 1));
    EXPECT_LT(moves, 200 + 2 * 20);  // the short-text joins, then about log1.5 of the growth

    std::wstring markdown;
    for (int i = 0; i < pieces; ++i) markdown += L"a [](u) ";
    Document doc;
    ParseMarkdownDocument(markdown, doc);
    ASSERT_EQ(doc.root.children.size(), 1u);
    ASSERT_EQ(doc.root.children[0].spans.size(), 1u);
    EXPECT_EQ(doc.root.children[0].spans[0].text.size(), 3u * pieces - 2);  // "a  " a piece, the last without blanks
}

// A store that shares a source keeps the texts that stand there as references to its units, grows one by
// the units that follow it there without a copy, and copies whatever else it is given; the texts keep the
// source's units alive once every other holder is gone (the sanitizer build sees a stale read).
TEST(SharedText, StoreSharesTheUnitsOfItsSource) {
    std::vector<SharedText> texts;
    const wchar_t* units = nullptr;
    {
        std::wstring decoded = L"alpha beta gamma";
        SharedText source = SharedText::Adopt(std::move(decoded));
        units = source.data();
        const std::wstring_view whole = source.view();
        TextStore store;
        store.ShareFrom(source);
        texts.push_back(store.Keep(whole.substr(0, 5)));
        EXPECT_EQ(texts[0].data(), units) << "kept where it stands";
        store.Append(texts[0], whole.substr(5, 5));
        EXPECT_EQ(texts[0].data(), units) << "the units that follow it there";
        texts.push_back(store.Keep(whole.substr(11)));
        store.Append(texts[1], L"!");  // after the source's last unit: copied
        EXPECT_NE(texts[1].data(), units + 11);
        texts.push_back(store.Keep(whole.substr(6, 4)));
        store.Append(texts[2], whole.substr(11, 5));  // source units, but not the next ones: copied
        texts.push_back(store.Keep(L"beta"));         // equal units from elsewhere: copied
        EXPECT_NE(texts[3].data(), units + 6);
        texts.push_back(SharedText::Adopt(std::wstring(L"short")));
    }
    const std::vector<std::wstring> expected = {L"alpha beta", L"gamma!", L"betagamma", L"beta", L"short"};
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], expected[i]) << i;
    EXPECT_EQ(texts[0].data(), units);
    EXPECT_TRUE(SharedText::Adopt(std::wstring()).empty());
}

// A document read from a shared file text is the one read from a copy, with its verbatim texts pointing
// into the file; it keeps them readable after the file's text is dropped.
TEST(SharedText, DocumentSharesTheFileText) {
    const std::wstring markdown =
        L"---\ntitle: x\n---\n# Heading *one*\n\nA paragraph\nover lines with `code`, \\*escapes\\*, &amp; "
        L"<b>html</b>\r\nand CRLF.\n\n> quoted\n> lines\n\n```js\nlet x = 1;\n\tlet y;\n```\n\n"
        L"| a | b |\n|---|---|\n| c | d |\n\n- item [link](/u \"t\")\n\n[^1]: note\n\nref[^1]\n\n"
        L"[plain](https://x.org/p?q=1) [bracketed](<https://y.org/a b>) [escaped](https://z.org/\\(x\\)) "
        L"<https://auto.org/x> [by reference][r] www.web.org/w\n\n[r]: https://ref.org/\n";
    Document copied;
    ParseMarkdownDocument(markdown, copied);
    Document shared;
    const wchar_t* units = nullptr;
    size_t size = 0;
    {
        SharedText source = SharedText::Adopt(std::wstring(markdown));
        units = source.data();
        size = source.size();
        ParseMarkdownDocument(source, shared);
    }
    EXPECT_EQ(DumpDocument(shared), DumpDocument(copied));
    const auto inSource = [&](const SharedText& t) { return IsWithin(t.view(), std::wstring_view(units, size)); };
    ASSERT_FALSE(shared.root.children.empty());
    EXPECT_TRUE(inSource(shared.root.children[0].text)) << "front matter";
    ASSERT_FALSE(shared.headings.empty());
    const Block* heading = nullptr;
    const Block* code = nullptr;
    for (const Block& b : shared.root.children) {
        if (b.kind == BlockKind::Heading && !heading) heading = &b;
        if (b.kind == BlockKind::CodeBlock && !code) code = &b;
    }
    ASSERT_TRUE(heading && code);
    ASSERT_FALSE(heading->spans.empty());
    EXPECT_TRUE(inSource(heading->spans[0].text)) << "a heading's first words";
    EXPECT_FALSE(inSource(code->text)) << "code with a TAB is expanded, so copied";
    EXPECT_EQ(code->text, L"let x = 1;\n    let y;");
    // Destinations written as they are stay in the file's units; those that were unescaped, given a
    // scheme or taken from a definition are copies.
    static const struct {
        const wchar_t* url;
        bool inSource;
    } kLinks[] = {{L"/u", true},
                  {L"https://x.org/p?q=1", true},
                  {L"https://y.org/a b", false},
                  {L"https://z.org/(x)", false},
                  {L"https://auto.org/x", true},
                  {L"https://ref.org/", false},
                  {L"http://www.web.org/w", false}};
    for (const auto& link : kLinks) {
        const auto found = std::find(shared.linkUrls.begin(), shared.linkUrls.end(), std::wstring_view(link.url));
        ASSERT_NE(found, shared.linkUrls.end()) << std::wstring_view(link.url).size();
        EXPECT_EQ(inSource(*found), link.inSource) << std::string(link.url, link.url + std::wcslen(link.url));
    }
}

TEST(SharedText, BlocksOutliveTheirDocument) {
    BlockList kept;
    {
        Document doc;
        ParseMarkdownDocument(L"Some *styled* text\n\n```c\nint x;\n```\n\n- one\n- two\n", doc);
        Document moved = std::move(doc);
        Document copied = moved;
        kept = copied.root.children;
    }
    ASSERT_EQ(kept.size(), 3u);
    ASSERT_EQ(kept[0].spans.size(), 3u);
    EXPECT_EQ(kept[0].spans[1].text, L"styled");
    EXPECT_EQ(kept[0].spans[2].text, L" text");
    EXPECT_EQ(kept[1].text, L"int x;");
    ASSERT_EQ(kept[2].children.size(), 2u);
    ASSERT_EQ(kept[2].children[1].spans.size(), 1u);
    EXPECT_EQ(kept[2].children[1].spans[0].text, L"two");
}

// Lists placed in one store share a chunk, yet each keeps its own elements: growing one in place, past
// the others or out of the chunk, copying and moving leave every other list as it was.
TEST(PooledList, ListsOfOneStoreStayApart) {
    std::vector<PooledList<SharedText>> lists(4);
    {
        ListStore<SharedText> store;
        store.Place(lists[0], 2);
        store.Place(lists[1], 1);
        lists[0].push_back(SharedText(L"a0"));
        lists[0].push_back(SharedText(L"a1"));
        lists[0].push_back(lists[0][0]);  // past its room, which another list follows: moved out, from itself
        lists[1].push_back(SharedText(L"b0"));
        lists[1].push_back(SharedText(L"b1"));  // the last room of the chunk: grows in place
        lists[1].emplace_back(lists[1].back());
        lists[2] = lists[1];
        lists[2].pop_back();
        lists[3] = std::move(lists[2]);
        store.Place(lists[2], 3);
        lists[2].push_back(SharedText(L"c0"));
        store.Place(lists[3], 100);  // not empty: room of its own
        ListStore<SharedText> copy = store;
        PooledList<SharedText> other;
        copy.Place(other, 2);
        other.push_back(SharedText(L"d0"));
        lists.push_back(std::move(other));
    }
    const std::vector<std::vector<std::wstring>> expected = {
        {L"a0", L"a1", L"a0"}, {L"b0", L"b1", L"b1"}, {L"c0"}, {L"b0", L"b1"}, {L"d0"}};
    ASSERT_EQ(lists.size(), expected.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        ASSERT_EQ(lists[i].size(), expected[i].size()) << i;
        for (size_t j = 0; j < lists[i].size(); ++j) EXPECT_EQ(lists[i][j], expected[i][j]) << i << " " << j;
    }
    EXPECT_GE(lists[3].capacity(), 100u);
    lists[1].clear();
    EXPECT_TRUE(lists[1].empty());
    PooledList<SharedText> listed = {SharedText(L"x"), SharedText(L"y")};
    EXPECT_EQ(listed.back(), L"y");
}
