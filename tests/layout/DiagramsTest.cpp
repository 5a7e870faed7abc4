#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "LayoutTestSupport.h"
#include "appearance/Color.h"
#include "layout/BlockLayout.h"
#include "layout/Diagrams.h"

namespace {

Document DiagramDocument(const std::wstring& language, const std::wstring& text) {
    Document document;
    Block code{BlockKind::CodeBlock};
    code.SetLanguage(language);
    code.text = text;
    document.root.children.push_back(std::move(code));
    return document;
}

int PictureRuns(const Layout& layout) {
    int count = 0;
    for (const ::Run& run : layout.runs) count += run.kind == RunKind::Picture ? 1 : 0;
    return count;
}

// A document of mermaid blocks, each a different small flowchart.
Document ManyDiagrams(int count, const wchar_t* shape = L"graph TD\nA%d-->B") {
    Document document;
    for (int i = 0; i < count; ++i) {
        Block code{BlockKind::CodeBlock};
        code.SetLanguage(L"mermaid");
        wchar_t text[200];
        swprintf(text, 200, shape, i);
        code.text = text;
        document.root.children.push_back(std::move(code));
    }
    return document;
}

std::vector<std::shared_ptr<Picture>> Pictures(const Layout& layout) {
    std::vector<std::shared_ptr<Picture>> pictures;
    for (const ::Run& run : layout.runs)
        if (run.kind == RunKind::Picture) pictures.push_back(run.picture);
    return pictures;
}

// Paints every picture as the viewer does, so that each holds its bitmap at the shown size, and adds up
// what they hold.
int64_t BytesHeldOncePainted(Layout& layout) {
    HDC dc = CreateCompatibleDC(nullptr);
    int64_t bytes = 0;
    for (::Run& run : layout.runs) {
        if (run.kind != RunKind::Picture) continue;
        Picture& picture = *run.picture;
        picture.Draw(dc, 0, 0, run.rect.right - run.rect.left, run.rect.bottom - run.rect.top);
        bytes += int64_t(sizeof(Picture)) + int64_t(picture.pixels.capacity()) +
                 int64_t(picture.bitmapWidth) * picture.bitmapHeight * 4;
    }
    DeleteDC(dc);
    return bytes;
}

TEST(LayoutDiagram, MermaidAndFlowchartBlocksBecomeCentredPicturesWithoutText) {
    for (const wchar_t* language : {L"mermaid", L"flowchart"}) {
        LayoutFixture f;
        f.style.contentWidth = 600;
        LayoutDocument(f.layout, DiagramDocument(language, L"graph TD\nA-->B"), f.style);
        ASSERT_EQ(PictureRuns(f.layout), 1) << language;
        const ::Run& run = f.layout.runs.back();
        EXPECT_EQ(run.rect.top, 0);
        EXPECT_EQ(f.layout.height, run.rect.bottom);
        EXPECT_NEAR(run.rect.left, 600 - run.rect.right, 1);  // centred in the box
        EXPECT_TRUE(f.layout.text.empty());
        EXPECT_TRUE(f.layout.lines.empty());
        EXPECT_EQ(f.layout.wordCount, 0);
    }
}

TEST(LayoutDiagram, OtherLanguagesAndUndrawableDiagramsShowTheirSource) {
    static const struct {
        const wchar_t* language;
        const wchar_t* text;
    } kCases[] = {
        {L"mermaidjs", L"graph TD\nA-->B"},
        {L"Mermaid", L"graph TD\nA-->B"},
        {L"mermaid", L"graph TD"},
        {L"mermaid", L"notadiagram A-->B"},
        {L"mermaid", L""},
    };
    for (const auto& c : kCases) {
        LayoutFixture f;
        LayoutDocument(f.layout, DiagramDocument(c.language, c.text), f.style);
        EXPECT_EQ(PictureRuns(f.layout), 0) << c.language << L" " << c.text;
        EXPECT_EQ(f.layout.text, std::wstring(c.text) + L"\n") << c.text;
    }
}

TEST(LayoutDiagram, ColoursComeFromTheStyle) {
    // The node fill is the page tinted 12 % towards the link colour: a dark page shows it in the picture.
    LayoutFixture f;
    f.style.background = RGB(20, 20, 20);
    f.style.link = RGB(20, 220, 20);
    LayoutDocument(f.layout, DiagramDocument(L"mermaid", L"graph TD\nA[\" \"]"), f.style);
    ASSERT_EQ(PictureRuns(f.layout), 1);
    const Picture& picture = *f.layout.runs.back().picture;
    const size_t centre =
        (size_t(picture.pixelHeight / 2) * size_t(picture.pixelWidth) + size_t(picture.pixelWidth / 2)) * 4;
    EXPECT_EQ(picture.pixels[centre + 1], GetGValue(BlendColor(f.style.background, f.style.link, 0.12)));
    EXPECT_NE(picture.pixels[centre + 1], 20);
    EXPECT_EQ(picture.pixels[centre + 3], 255);
}

TEST(LayoutDiagram, ALayoutDrawsABoundedNumberOfDiagramsAndShowsTheRestAsSource) {
    LayoutFixture f;
    f.style.contentWidth = 600;
    const int count = int(kMaxLayoutDiagrams) + 50;
    LayoutDocument(f.layout, ManyDiagrams(count), f.style);
    EXPECT_EQ(f.layout.work.diagramsRendered, kMaxLayoutDiagrams);
    EXPECT_EQ(PictureRuns(f.layout), kMaxLayoutDiagrams);
    EXPECT_EQ(f.layout.work.diagramsOverBudget, 50);
    EXPECT_NE(f.layout.text.find(L"A100-->B\n"), std::wstring::npos);
    EXPECT_NE(f.layout.text.find(L"A149-->B\n"), std::wstring::npos);
    EXPECT_EQ(f.layout.text.find(L"A99-->B"), std::wstring::npos);
    // The count is of what the pictures really hold once drawn, and well inside the memory bound.
    EXPECT_EQ(f.layout.work.diagramBytes, BytesHeldOncePainted(f.layout));
    EXPECT_LT(f.layout.work.diagramBytes, kMaxLayoutDiagramBytes / 2);
}

TEST(LayoutDiagram, PicturesPastTheMemoryBoundShowTheirSourceWithoutBeingDrawn) {
    // At a scale of 4 each picture holds its pixels supersampled four times and a bitmap as large.
    LayoutFixture f;
    f.style.scale = 4;
    f.style.contentWidth = 4000;
    LayoutDocument(f.layout, ManyDiagrams(int(kMaxLayoutDiagrams), L"graph LR\nA%d[Start] --> B{Choice} --> C[End]"),
                   f.style);
    const int shown = PictureRuns(f.layout);
    EXPECT_GT(shown, 2);
    EXPECT_LT(shown, kMaxLayoutDiagrams);
    EXPECT_EQ(f.layout.work.diagramsRendered, shown + 1);  // the one refused; none after it is drawn
    EXPECT_EQ(f.layout.work.diagramsOverBudget, kMaxLayoutDiagrams - shown);
    EXPECT_LE(f.layout.work.diagramBytes, kMaxLayoutDiagramBytes);
    EXPECT_GT(f.layout.work.diagramBytes, kMaxLayoutDiagramBytes * 3 / 4);
    EXPECT_EQ(f.layout.work.diagramBytes, BytesHeldOncePainted(f.layout));
}

TEST(LayoutDiagram, ALayoutAgainShowsThePicturesItCanAndFreesTheOthers) {
    LayoutFixture f;
    f.style.contentWidth = 600;
    Document document = ManyDiagrams(3);
    Block broken{BlockKind::CodeBlock};
    broken.SetLanguage(L"mermaid");
    broken.text = L"graph TD";
    document.root.children.push_back(std::move(broken));
    LayoutDocument(f.layout, document, f.style);
    std::vector<std::weak_ptr<Picture>> first;
    for (const std::shared_ptr<Picture>& picture : Pictures(f.layout)) first.push_back(picture);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(f.layout.work.diagramsRendered, 4);

    // Narrower, as a resize makes it: the same pictures, and the broken diagram is not tried again.
    f.style.contentWidth = 500;
    LayoutDocument(f.layout, document, f.style);
    EXPECT_EQ(f.layout.work.diagramsRendered, 0);
    EXPECT_EQ(f.layout.work.diagramsReused, 4);
    {
        const std::vector<std::shared_ptr<Picture>> again = Pictures(f.layout);
        ASSERT_EQ(again.size(), 3u);
        for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], first[i].lock());
    }

    // Another zoom draws them anew and frees the earlier ones.
    f.style.scale = 3;
    f.style.contentWidth = 2000;
    LayoutDocument(f.layout, document, f.style);
    EXPECT_EQ(f.layout.work.diagramsRendered, 4);
    EXPECT_EQ(PictureRuns(f.layout), 3);
    for (const std::weak_ptr<Picture>& picture : first) EXPECT_TRUE(picture.expired());

    // So narrow at that zoom that a new drawing would have fewer pixels: drawn anew, not shown blurred.
    f.style.contentWidth = 120;
    LayoutDocument(f.layout, document, f.style);
    EXPECT_EQ(f.layout.work.diagramsRendered, 3);
    EXPECT_EQ(f.layout.work.diagramsReused, 1);

    // Another document: the pictures of the one before are freed.
    std::vector<std::weak_ptr<Picture>> narrow;
    for (const std::shared_ptr<Picture>& picture : Pictures(f.layout)) narrow.push_back(picture);
    LayoutDocument(f.layout, DiagramDocument(L"mermaid", L"graph TD\nX-->Y"), f.style);
    EXPECT_EQ(PictureRuns(f.layout), 1);
    for (const std::weak_ptr<Picture>& picture : narrow) EXPECT_TRUE(picture.expired());
}

}  // namespace
