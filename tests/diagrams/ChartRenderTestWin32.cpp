// The chart kinds drawn through the diagram entry: every fixture gives a picture of its natural size,
// broken text of each kind gives none, and many renders leave no GDI objects or memory behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include "ChartTestSupport.h"
#include "GdiCount.h"
#include "diagrams/DiagramDraw.h"
#include "diagrams/DiagramRender.h"
#include "diagrams/gitgraph/GitGraph.h"
#include "diagrams/mindmap/Mindmap.h"
#include "diagrams/timeline/Timeline.h"

namespace {

// Fixed colours, so every render in these tests draws with the same scheme.
DiagramColors ChartColours() {
    DiagramColors c;
    c.background = 0xFFFFFF;
    c.text = 0x202020;
    c.nodeFill = 0xF8EEE6;
    c.nodeBorder = 0xB06A2C;
    c.line = 0x707070;
    c.clusterFill = 0xF4F4F4;
    c.clusterBorder = 0xC8C8C8;
    return c;
}

// PrivateUsage exists only in the _EX struct, so cb is set to its size and the pointer is cast to
// the base struct type the call takes.
size_t ProcessPrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
    return counters.PrivateUsage;
}

// One fixture per chart kind, each read through FixtureDiagram.
const char* const kFixtures[] = {"gantt-plan.md", "pie-budget.md", "mindmap-product.md", "timeline-product.md",
                                 "gitgraph-release.md"};

}  // namespace

TEST(ChartRender, FixturesAreDrawnAtTheirNaturalSize) {
    for (const char* name : kFixtures) {
        int w = 0, h = 0;
        // Scale 1 and 4000 as the last size argument; w and h receive the picture's size, which
        // the next lines compare with its fields.
        auto picture = RenderDiagram(FixtureDiagram(name), L"Segoe UI", ChartColours(), 1, 4000, w, h);
        ASSERT_TRUE(picture) << name;
        EXPECT_EQ(w, picture->width) << name;
        EXPECT_EQ(h, picture->height) << name;
        // The pixel buffer is at least twice the logical width, so each picture is drawn at no
        // less than double resolution.
        EXPECT_GE(picture->pixelWidth, 2 * picture->width) << name;
        EXPECT_GT(picture->width, 300) << name;
        EXPECT_LT(picture->width, 2000) << name;
        // Something is drawn: not every pixel is transparent.
        size_t opaque = 0;
        // Takes every fourth byte from index 3, which assumes four bytes per pixel with alpha
        // last, and counts fully opaque pixels.
        for (size_t i = 3; i < picture->pixels.size(); i += 4) opaque += picture->pixels[i] == 255;
        // The limit of pixels.size() / 400 bytes is one percent of the pixel count: for a 400 by
        // 300 picture, more than 1200 opaque pixels.
        EXPECT_GT(opaque, picture->pixels.size() / 400) << name;
    }
}

// Lines measured together, as the pie's legend is, are as wide as the widest measured alone.
TEST(ChartRender, LinesMeasuredTogetherAreAsWideAsTheWidest) {
    // GDI+ must be running before fonts are created and text is measured.
    ASSERT_TRUE(EnsureGdiplusStarted());
    DiagramFonts fonts = CreateDiagramFonts(L"Segoe UI");
    ChartMeasureSurface surface;
    ChartMeasure measure = GdiplusChartMeasure(surface, fonts);
    static const std::vector<std::wstring> kLegends[] = {
        {L"Dogs [386]", L"Cats [85.9]", L"Rats [15]"},
        {L"Research and development of new product lines [28.5]", L"Sales [1]", L"Überhang, 42 € [7]"},
        {L"A", L"WWWWWWWW", L"iiiiiiiiiiiiiiii", L"  spaced  [3]"},
    };
    for (const auto& lines : kLegends) {
        std::wstring joined;
        double widest = 0;
        for (const std::wstring& line : lines) {
            // Joins the lines with newlines while keeping the largest single-line width.
            joined += (joined.empty() ? L"" : L"\n") + line;
            widest = std::max(widest, measure(line, ChartFont::Text, 0).width);
        }
        // The block's width must match the widest line within 0.01, so the legend is neither
        // widened nor narrowed by measuring the lines together.
        EXPECT_NEAR(measure(joined, ChartFont::Text, 0).width, widest, 0.01) << joined;
    }
}

// With the fonts the pictures are drawn in, the fixtures' texts keep clear of each other.
TEST(ChartRender, MeasuredFixturesDoNotOverlap) {
    ASSERT_TRUE(EnsureGdiplusStarted());
    DiagramFonts fonts = CreateDiagramFonts(L"Segoe UI");
    ChartMeasureSurface surface;
    ChartMeasure measure = GdiplusChartMeasure(surface, fonts);
    // Makes sure the real font measures text at a plausible width before the layouts rely on it.
    ASSERT_GT(measure(L"Product", ChartFont::Text, 0).width, 20);

    std::vector<MindmapNode> nodes;
    ASSERT_TRUE(ReadMindmap(FixtureDiagram("mindmap-product.md"), nodes));
    LayoutMindmap(nodes, measure);
    // Treats x and y as node centres: two boxes overlap when both centre distances are below half
    // their summed widths and heights.
    for (size_t i = 0; i < nodes.size(); ++i)
        for (size_t j = i + 1; j < nodes.size(); ++j)
            EXPECT_FALSE(std::abs(nodes[i].x - nodes[j].x) < (nodes[i].width + nodes[j].width) / 2 &&
                         std::abs(nodes[i].y - nodes[j].y) < (nodes[i].height + nodes[j].height) / 2)
                << i << " " << j;

    Timeline t;
    ASSERT_TRUE(ReadTimeline(SplitDiagramLines(FixtureDiagram("timeline-product.md")), t));
    LayoutTimeline(t, measure);
    for (size_t i = 0; i < t.periods.size(); ++i) {
        // A period's text plus 18 fits the box height, and each event, wrapped at
        // kTimelineWrapWidth, plus 24 fits its column with half a unit to spare.
        EXPECT_LE(t.periods[i].textHeight + 18, t.boxHeight);
        for (size_t j = 0; j < t.periods[i].events.size(); ++j)
            EXPECT_LE(measure(t.periods[i].events[j], ChartFont::Text, kTimelineWrapWidth).width + 24,
                      t.periods[i].columnWidth + 0.5);
    }

    GitGraph g;
    ASSERT_TRUE(ReadGitGraph(SplitDiagramLines(FixtureDiagram("gitgraph-release.md")), g));
    LayoutGitGraph(g, measure);
    // Each commit id measured in the small font, plus 18, fits within one commit step.
    for (const GitCommit& c : g.commits) EXPECT_LE(measure(c.id, ChartFont::Small, 0).width + 18, g.commitStep);
}

// "gitGraph TB:" draws the history top to bottom: the picture is taller than wide and a fraction of the
// width of the same history drawn left to right; with the fonts it is drawn in, the names above the lanes
// and the ids beside the dots keep within the picture and clear of the next lane's names.
TEST(ChartRender, UprightGitGraphRunsTopToBottom) {
    const std::wstring across = FixtureDiagram("gitgraph-release.md");
    std::wstring upright = across;
    // Replaces the 8 characters of "gitGraph" with a directive renaming the main branch to trunk
    // and the top-to-bottom header.
    upright.replace(upright.find(L"gitGraph"), 8, L"%%{init: {'gitGraph': {'mainBranchName': 'trunk'}}}%%\ngitGraph TB:");
    // Each 13-character "checkout main" is renamed too, so checkouts name a branch that exists;
    // the search resumes at the same place, as "checkout trunk" holds no match.
    for (size_t at = upright.find(L"checkout main"); at != std::wstring::npos; at = upright.find(L"checkout main", at))
        upright.replace(at, 13, L"checkout trunk");
    int acrossW = 0, acrossH = 0, uprightW = 0, uprightH = 0;
    ASSERT_TRUE(RenderDiagram(across, L"Segoe UI", ChartColours(), 1, 4000, acrossW, acrossH));
    ASSERT_TRUE(RenderDiagram(upright, L"Segoe UI", ChartColours(), 1, 4000, uprightW, uprightH));
    EXPECT_GT(acrossW, acrossH);
    EXPECT_GT(uprightH, uprightW);
    // The upright picture is less than half as wide as the one drawn across.
    EXPECT_LT(uprightW * 2, acrossW);

    ASSERT_TRUE(EnsureGdiplusStarted());
    DiagramFonts fonts = CreateDiagramFonts(L"Segoe UI");
    ChartMeasureSurface surface;
    ChartMeasure measure = GdiplusChartMeasure(surface, fonts);
    // The branch name read from the directive is given to the graph before its lines are read, so
    // the first branch is trunk.
    GitGraph g(GitMainBranchName(upright));
    ASSERT_TRUE(ReadGitGraph(SplitDiagramLines(upright), g));
    LayoutGitGraph(g, measure);
    EXPECT_EQ(g.branches[0].name, L"trunk");
    // Lanes are at least one label width plus 12 apart, so neighbouring names cannot touch.
    EXPECT_GE(g.laneStep, g.labelWidth + 12);
    for (const GitCommit& c : g.commits) {
        // The id drawn 14 to the right of the dot ends inside the picture, and the dot's extent of
        // 9 above and below its centre stays below the names and above the bottom edge.
        EXPECT_LE(c.x + 14 + measure(c.id, ChartFont::Small, 0).width, g.width) << std::wstring(c.id);
        EXPECT_GT(c.y - 9, g.labelBottom) << std::wstring(c.id);
        EXPECT_LT(c.y + 9, g.height) << std::wstring(c.id);
    }
}

TEST(ChartRender, BrokenTextOfEachKindGivesNoPicture) {
    static const wchar_t* kCases[] = {
        L"gantt\nsection only\ndateFormat YYYY",
        L"gantt\nA : after nothing",
        L"gantt\nA : 2024-99999999-01, 1d",
        L"pie\n\"a\" : 0\n\"b\" : -1\nplain : 4",
        L"pie title only",
        L"mindmap",
        L"mindmap\n%% nothing\n::icon(x)",
        L"timeline\n: orphan event\ntitle t",
        L"gitGraph\nbranch develop\ncheckout develop\nmerge nowhere",
        L"gitGraph:\ncheckout main",
    };
    for (const wchar_t* text : kCases) {
        // Starting at -1, the sizes show whether a failed render wrote to them.
        int w = -1, h = -1;
        // Streams the text's length, not the wide text itself.
        EXPECT_FALSE(RenderDiagram(text, L"Segoe UI", ChartColours(), 1, 600, w, h)) << std::wstring(text).size();
        EXPECT_EQ(w, -1);
    }
    // Odd but readable text still draws what it can.
    for (const wchar_t* text : {L"gantt\nA : 2024-01-01, 10000y\nB : 1d", L"pie\n\"x\" : 1e-300\n\"y\" : 1e300",
                                L"mindmap\n  root))\n\t\tA((\n   B[[]]", L"timeline\n2020 :: : x",
                                L"gitGraph\nmerge main\ncommit id: \"open tag:"}) {
        int w = -1, h = -1;
        // An unknown font name still renders, as a readable chart does not depend on the font
        // being present.
        EXPECT_TRUE(RenderDiagram(text, L"No Such Font", ChartColours(), 1, 600, w, h)) << std::wstring(text).size();
    }
}

TEST(ChartRender, ManyRendersLeaveGdiObjectsAndMemoryWhereTheyWere) {
    static const wchar_t* kCharts[] = {
        L"gantt\ntitle T\nsection S\nA : crit, a, 2024-01-01, 3d\nB : active, after a, 2d\nM : milestone, 2024-01-06, 0d",
        L"pie showData title P\n\"A\" : 3\n\"B\" : 1",
        L"mindmap\nroot((R))\n  A[Square]\n    B{{Hex}}\n  C(Round)",
        L"timeline\ntitle T\nsection S\n2020 : a : b\n2021 : c",
        L"gitGraph\ncommit tag: \"v1\"\nbranch d\ncommit type: REVERSE\ncheckout main\ncommit type: HIGHLIGHT\nmerge d",
    };
    // Ten renders of each chart come before the counts are taken, so what the first renders
    // allocate and keep is not counted against the later ones.
    int w = 0, h = 0;
    for (const wchar_t* chart : kCharts)
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(RenderDiagram(chart, L"Segoe UI", ChartColours(), 1, 300, w, h));
    const int gdiBefore = CountGdiObjects();
    const size_t memoryBefore = ProcessPrivateBytes();
    for (const wchar_t* chart : kCharts)
        for (int i = 0; i < 1000; ++i) ASSERT_TRUE(RenderDiagram(chart, L"Segoe UI", ChartColours(), 1, 300, w, h));
    // After 5000 more renders the GDI object count is unchanged, and private memory has grown by
    // less than 4 MiB.
    EXPECT_EQ(CountGdiObjects(), gdiBefore);
    EXPECT_LT(ProcessPrivateBytes(), memoryBefore + 4 * 1024 * 1024);
}
