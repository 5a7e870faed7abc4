#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "LayoutFixtures.h"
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

TEST(LayoutDiagram, WideDiagramsShrinkOnlyToAReadableScaleAndThenWidenThePage) {
    // A chain of twelve boxes from left to right: some 1,600 px wide at its natural size.
    std::wstring chain = L"graph LR\n";
    for (int i = 0; i < 12; ++i) chain += L"N" + std::to_wstring(i) + L"[Step number " + std::to_wstring(i) + L"] --> ";
    chain += L"End";
    // The width shown in a box wide enough for all of it. Text is measured at the scale it is drawn at, so
    // this is close to, but not exactly, the width at scale 1 times the scale.
    auto fullWidth = [&chain](double scale) {
        LayoutFixture f;
        f.style.scale = scale;
        f.style.contentWidth = 100000;
        LayoutDocument(f.layout, DiagramDocument(L"mermaid", chain), f.style);
        return f.layout.runs.empty() ? 0 : int(f.layout.runs.back().rect.right - f.layout.runs.back().rect.left);
    };
    const int natural = fullWidth(1);
    ASSERT_GT(natural, 1200);
    // At a box width w and a scale (device and zoom) s the picture is natural x s, shrunk to w but not
    // below two thirds of natural x s.
    static const struct {
        double scale;
        double boxShare;   // box width as a share of natural x scale
        double shownShare;  // of natural x scale
    } kCases[] = {
        {1, 1.5, 1},     {1, 0.8, 0.8},      {1, 0.3, 2.0 / 3}, {2, 0.8, 0.8},
        {2, 0.15, 2.0 / 3}, {1.5, 0.5, 2.0 / 3}, {3, 1.2, 1},
    };
    for (const auto& c : kCases) {
        LayoutFixture f;
        f.style.scale = c.scale;
        const double full = fullWidth(c.scale);
        f.style.contentWidth = int(full * c.boxShare);
        LayoutDocument(f.layout, DiagramDocument(L"mermaid", chain), f.style);
        ASSERT_EQ(PictureRuns(f.layout), 1) << c.scale << " " << c.boxShare;
        const RECT r = f.layout.runs.back().rect;
        const int shown = r.right - r.left;
        EXPECT_NEAR(shown, full * c.shownShare, 1.5) << c.scale << " " << c.boxShare;
        EXPECT_NEAR(double(r.bottom - r.top) / shown,
                    double(f.layout.runs.back().picture->height) / f.layout.runs.back().picture->width, 0.01);
        if (shown > f.style.contentWidth) {
            // Past the box: it starts at the box's left and the page widens to its right edge.
            EXPECT_EQ(r.left, 0);
            EXPECT_EQ(f.layout.width, r.right);
        } else {
            EXPECT_NEAR(r.left, f.style.contentWidth - r.right, 1);
            EXPECT_EQ(f.layout.width, f.style.contentWidth);
        }
    }
    // The zoom enlarges a wide diagram with the text: twice the zoom in the same box, twice the size.
    int shownAt[2] = {};
    for (int zoom = 1; zoom <= 2; ++zoom) {
        LayoutFixture f;
        f.style.scale = zoom;
        f.style.contentWidth = 800;
        LayoutDocument(f.layout, DiagramDocument(L"mermaid", chain), f.style);
        ASSERT_EQ(PictureRuns(f.layout), 1);
        shownAt[zoom - 1] = f.layout.runs.back().rect.right - f.layout.runs.back().rect.left;
    }
    EXPECT_NEAR(shownAt[1], 2 * shownAt[0], 2 + 0.01 * shownAt[1]);

    // In a table cell (an HTML table's) the next cell leaves no room beyond the box: the picture keeps to it.
    LayoutFixture f;
    f.style.contentWidth = 700;
    Document document;
    Block& row = AddTable(document, {{L"", L"Beside the diagram"}}).children[0];
    Block& code = row.children[0].AppendChild(BlockKind::CodeBlock);
    code.SetLanguage(L"mermaid");
    code.text = chain;
    LayoutDocument(f.layout, document, f.style);
    ASSERT_EQ(PictureRuns(f.layout), 1);
    const ::Run* picture = nullptr;
    for (const ::Run& run : f.layout.runs)
        if (run.kind == RunKind::Picture) picture = &run;
    const ::Run* beside = FindTextRun(f.layout, L"Beside");
    ASSERT_TRUE(picture && beside);
    EXPECT_LT(picture->rect.right, beside->rect.left);
    EXPECT_NEAR(double(picture->rect.bottom - picture->rect.top) / (picture->rect.right - picture->rect.left),
                double(picture->picture->height) / natural, 0.02);
    EXPECT_EQ(f.layout.width, 700);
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

TEST(LayoutDiagram, APrintJobDrawsThePicturesOfOnePageAtATimeAtThePrintersResolution) {
    // Twenty diagrams at 300 and 600 dpi, each as large as a real one: every one is laid out as a picture,
    // none as its source, and the job holds the pictures of the page it prints alone.
    for (const int dpi : {300, 600}) {
        LayoutFixture f;
        f.style.printing = true;
        f.style.scale = dpi / 96.0;
        f.style.fontPx = dpi * 11 / 72.0;
        f.style.contentWidth = dpi * 15 / 2;
        // The job's layout draws from the document's blocks, which live as long as it does.
        const Document document = ManyDiagrams(
            20, L"graph LR\nA%d[Start of the job] --> B{Is the paper in?} --> C[Print every page]\nB --> D[Ask for paper] --> B");
        LayoutDocument(f.layout, document, f.style);
        ASSERT_EQ(PictureRuns(f.layout), 20) << dpi;
        EXPECT_EQ(f.layout.text, L"") << dpi;
        EXPECT_EQ(f.layout.work.diagramBytes, 0);
        ASSERT_EQ(f.layout.printedDiagrams.size(), 20u);
        const int pageHeight = dpi * 10;
        int drawn = 0;
        for (int top = 0; top < f.layout.height; top += pageHeight) {
            drawn += DrawPrintedDiagrams(f.layout, f.style, top, top + pageHeight);
            for (const ::Run& run : f.layout.runs) {
                if (run.kind != RunKind::Picture) continue;
                const bool onPage = run.rect.bottom > top && run.rect.top < top + pageHeight;
                ASSERT_EQ(run.picture != nullptr, onPage) << dpi << " " << top;
                if (!onPage) continue;
                // Drawn as the screen draws it at this scale: the size the layout gave it, supersampled.
                const int shown = run.rect.right - run.rect.left;
                EXPECT_NEAR(shown, run.picture->width * f.style.scale, 1);
                EXPECT_GE(run.picture->pixelWidth, run.picture->width * 4);
                EXPECT_FALSE(run.picture->pixels.empty());
            }
        }
        EXPECT_EQ(drawn, 20) << dpi;
    }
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
