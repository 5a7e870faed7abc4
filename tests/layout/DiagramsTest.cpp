#include <gtest/gtest.h>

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

}  // namespace
