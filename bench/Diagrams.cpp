// Reads, lays out and draws diagrams as every layout of a document with diagrams does, and reports the
// median render of each graph kind and the sequence diagram over ten realistic diagrams beside their frames
// alone; then the median time of a typical 50-node flowchart, of its phases (with what its frame and single GDI+ calls on
// it cost), and of the large and hostile cases (which must stay bounded: they are refused by the limits or
// laid out in roughly linear time); then of the realistic class, state, entity-relationship and sequence
// fixtures and of each kind's large case; last, of the largest diagram of every kind the frame still draws
// (LargeDiagrams.h), with thread CPU time and the peak of the process's private bytes while it is drawn.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "DiagramSet.h"
#include "LargeDiagrams.h"
#include "ThreadTime.h"
#include "diagrams/DiagramDraw.h"
#include "diagrams/DiagramRender.h"
#include "diagrams/FrameText.h"
#include "diagrams/graph/Graph.h"
#include "diagrams/graph/GraphLayout.h"
#include "diagrams/sequence/SequenceLayout.h"
#include "document/TextFile.h"

namespace {

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::wstring N(int i) { return L"n" + std::to_wstring(i); }

// A flowchart of 50 nodes of mixed shapes in five subgraphs: a tree that fans out over six layers, a few
// edges across it, labelled and dotted edges and one loop back to the start.
std::wstring TypicalFlowchart() {
    const wchar_t* shapes[][2] = {{L"[", L"]"}, {L"(", L")"}, {L"{", L"}"}, {L"([", L"])"}, {L"[(", L")]"}};
    std::wstring s = L"flowchart TD\n";
    for (int g = 0; g < 5; ++g) {
        s += L"subgraph stage" + std::to_wstring(g) + L" [Stage " + std::to_wstring(g) + L"]\n";
        for (int i = g * 10; i < g * 10 + 10; ++i)
            s += N(i) + shapes[i % 5][0] + L"Step " + std::to_wstring(i) + shapes[i % 5][1] + L"\n";
        s += L"end\n";
    }
    for (int i = 1; i < 50; ++i)
        s += N((i - 1) / 2) + (i % 4 == 0 ? L" -->|ok| " : i % 4 == 1 ? L" -.-> " : L" --> ") + N(i) + L"\n";
    for (int i = 3; i + 9 < 50; i += 9) s += N(i) + L" --> " + N(i + 9) + L"\n";
    s += L"n49 --> n0\nclassDef hot fill:#f96\nclass n3,n17 hot\n";
    return s;
}

using diagram_set::Colours;
using diagram_set::Median;
using diagram_set::MedianMs;

void Report(const char* what, const std::wstring& text, int rounds) {
    int w = 0, h = 0;
    bool drawn = false;
    const double ms =
        MedianMs(rounds, [&] { drawn = RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 900, w, h) != nullptr; });
    std::printf("%-44s %8.2f ms median of %d (%s, %.1f KB of text)\n", what, ms, rounds,
                drawn ? "drawn" : "source shown", text.size() * 2 / 1024.0);
}

std::wstring Fixture(const char* name) {
    std::ifstream in(std::string(KESTRANA_SOURCE_DIR) + "/tests/data/diagrams/" + name, std::ios::binary);
    return Utf8ToWide(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// Reading and laying out alone, with the estimated text measure.
void ReportReadAndLayout(const std::wstring& text) {
    const double ms = MedianMs(41, [&] {
        Graph g;
        std::vector<std::wstring> lines;
        DiagramKind kind;
        if (ParseDiagramSource(text, g, lines, kind)) {
            GraphLayout l(g, EstimatedMeasure());
            LayOutGraph(l);
        } else if (kind == DiagramKind::Sequence) {
            SequenceDiagram model;
            SequenceLayout layout;
            if (ParseSequenceDiagram(model, lines)) LayOutSequenceDiagram(model, EstimatedMeasure(), layout);
        }
    });
    std::printf("  of which read + layout (estimated text) %.2f ms\n", ms);
}

// What the drawing of the flowchart costs beyond reading and layout: its frame (the zeroed pixels, the
// bitmap and the picture, with nothing drawn), and single GDI+ calls on a frame of its size, in the units
// the drawing's choices are made in: the cost of a call, and of each pixel a fill or a stroke spans.
void ReportDrawingCosts(const std::wstring& text) {
    int w = 0, h = 0;
    const auto picture = RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 900, w, h);
    if (!picture) return;
    const double contentW = picture->width - 24, contentH = picture->height - 24;
    std::printf("  its frame: %d x %d pixels; with nothing drawn %.2f ms\n", picture->pixelWidth, picture->pixelHeight,
                MedianMs(11, [&] {
                    RenderToPicture(contentW, contentH, 0, 0, 1.0, 900, w, h, [](Gdiplus::Graphics&, const FramePixels&) {});
                }));
    auto font = MakeDiagramFont(FindFontFamily(L"Segoe UI").get(), 15, Gdiplus::FontStyleRegular);
    Gdiplus::SolidBrush brush(Gdiplus::Color(255, 200, 120, 60));
    Gdiplus::Pen pen(Gdiplus::Color(255, 60, 60, 60), 1.6f);
    Gdiplus::StringFormat centred(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const struct {
        const char* what;
        void (*call)(Gdiplus::Graphics& g, Gdiplus::Brush& b, Gdiplus::Pen& p, const Gdiplus::Font* f,
                     const Gdiplus::StringFormat& sf, int i);
    } kCalls[] = {
        {"fill 20 x 20 px", [](Gdiplus::Graphics& g, Gdiplus::Brush& b, Gdiplus::Pen&, const Gdiplus::Font*,
                                const Gdiplus::StringFormat&, int i) { g.FillRectangle(&b, 10.f * i, 10.f, 10.f, 10.f); }},
        {"fill 400 x 300 px", [](Gdiplus::Graphics& g, Gdiplus::Brush& b, Gdiplus::Pen&, const Gdiplus::Font*,
                                  const Gdiplus::StringFormat&, int i) { g.FillRectangle(&b, 10.f * i, 10.f, 200.f, 150.f); }},
        {"stroke 20 px", [](Gdiplus::Graphics& g, Gdiplus::Brush&, Gdiplus::Pen& p, const Gdiplus::Font*,
                             const Gdiplus::StringFormat&, int i) { g.DrawLine(&p, 10.f * i, 10.f, 10.f * i, 20.f); }},
        {"stroke a curve spanning 400 x 300 px", [](Gdiplus::Graphics& g, Gdiplus::Brush&, Gdiplus::Pen& p,
                                                     const Gdiplus::Font*, const Gdiplus::StringFormat&, int i) {
             g.DrawBezier(&p, 10.f * i, 10.f, 10.f * i, 85.f, 10.f * i + 200, 85.f, 10.f * i + 200, 160.f);
         }},
        {"the same fill 20 x 20 px by the helper", [](Gdiplus::Graphics& g, Gdiplus::Brush& b, Gdiplus::Pen&,
                                                      const Gdiplus::Font*, const Gdiplus::StringFormat&, int i) {
             FillRectangleShape(g, b, 10.0 * i, 10, 10, 10);
         }},
        {"the same fill 400 x 300 px by the helper", [](Gdiplus::Graphics& g, Gdiplus::Brush& b, Gdiplus::Pen&,
                                                        const Gdiplus::Font*, const Gdiplus::StringFormat&, int i) {
             FillRectangleShape(g, b, 10.0 * i, 10, 200, 150);
         }},
        {"the same stroke 20 px by the helper", [](Gdiplus::Graphics& g, Gdiplus::Brush&, Gdiplus::Pen& p,
                                                   const Gdiplus::Font*, const Gdiplus::StringFormat&, int i) {
             StrokeLine(g, p, Gdiplus::PointF(10.f * i, 10.f), Gdiplus::PointF(10.f * i, 20.f));
         }},
        {"the same curve by the helper", [](Gdiplus::Graphics& g, Gdiplus::Brush&, Gdiplus::Pen& p, const Gdiplus::Font*,
                                            const Gdiplus::StringFormat&, int i) {
             StrokeBezier(g, p, Gdiplus::PointF(10.f * i, 10.f), Gdiplus::PointF(10.f * i, 85.f),
                          Gdiplus::PointF(10.f * i + 200, 85.f), Gdiplus::PointF(10.f * i + 200, 160.f));
         }},
        {"draw a 7-letter label", [](Gdiplus::Graphics& g, Gdiplus::Brush& b, Gdiplus::Pen&, const Gdiplus::Font* f,
                                      const Gdiplus::StringFormat& sf, int i) {
             g.DrawString(L"Step 12", 7, f, Gdiplus::RectF(10.f * i, 10.f, 80.f, 30.f), &sf, &b);
         }},
        {"draw it from cached glyphs", [](Gdiplus::Graphics& g, Gdiplus::Brush&, Gdiplus::Pen&, const Gdiplus::Font* f,
                                           const Gdiplus::StringFormat& sf, int i) {
             DrawDiagramString(g, L"Step 12", *f, Gdiplus::RectF(10.f * i, 10.f, 80.f, 30.f), sf, false, 0x3C78C8);
         }},
        {"measure a 7-letter label", [](Gdiplus::Graphics& g, Gdiplus::Brush&, Gdiplus::Pen&, const Gdiplus::Font* f,
                                         const Gdiplus::StringFormat&, int) {
             Gdiplus::RectF bounds;
             g.MeasureString(L"Step 12", 7, f, Gdiplus::PointF(0, 0), &bounds);
         }},
    };
    RenderToPicture(contentW, contentH, 0, 0, 1.0, 900, w, h, [&](Gdiplus::Graphics& g, const FramePixels&) {
        for (const auto& c : kCalls)
            std::printf("    %-40s %8.1f us a call\n", c.what,
                        MedianMs(5, [&] { for (int i = 0; i < 40; ++i) c.call(g, brush, pen, font.get(), centred, i); }) * 25);
    });
}

std::wstring N(const wchar_t* prefix, int i) { return prefix + std::to_wstring(i); }

// 100 classes of 8 members in a tree of inheritance and composition, with a few associations across it.
std::wstring LargeClassDiagram() {
    std::wstring s = L"classDiagram\n";
    for (int i = 0; i < 100; ++i) {
        s += L"class " + N(L"C", i) + L" {\n";
        for (int m = 0; m < 5; ++m) s += L"+String field" + std::to_wstring(m) + L"\n";
        for (int m = 0; m < 3; ++m) s += L"+method" + std::to_wstring(m) + L"(arg) bool\n";
        s += L"}\n";
    }
    for (int i = 1; i < 100; ++i)
        s += N(L"C", (i - 1) / 3) + (i % 2 ? L" <|-- " : L" \"1\" *-- \"*\" ") + N(L"C", i) + L"\n";
    for (int i = 5; i + 17 < 100; i += 11) s += N(L"C", i) + L" --> " + N(L"C", i + 17) + L" : uses\n";
    return s;
}

// 150 states in ten composites of a chain of states with choices, transitions between the composites.
std::wstring LargeStateDiagram() {
    std::wstring s = L"stateDiagram-v2\n[*] --> G0\n";
    for (int g = 0; g < 10; ++g) {
        s += L"state " + N(L"G", g) + L" {\n[*] --> " + N(L"S", g * 15) + L"\n";
        for (int i = g * 15; i < g * 15 + 14; ++i)
            s += N(L"S", i) + L" --> " + N(L"S", i + 1) + (i % 4 == 0 ? L" : step\n" : L"\n");
        s += N(L"S", g * 15 + 14) + L" --> [*]\n}\n";
        if (g + 1 < 10) s += N(L"G", g) + L" --> " + N(L"G", g + 1) + L" : next\n";
    }
    s += L"G9 --> [*]\n";
    return s;
}

// 60 tables of 6 columns, each related to one or two earlier tables.
std::wstring LargeErDiagram() {
    std::wstring s = L"erDiagram\n";
    for (int i = 0; i < 60; ++i) {
        s += N(L"TABLE_", i) + L" {\nint id PK\n";
        for (int c = 0; c < 5; ++c) s += L"string column_" + std::to_wstring(c) + L"\n";
        s += L"}\n";
    }
    for (int i = 1; i < 60; ++i) {
        s += N(L"TABLE_", (i - 1) / 2) + L" ||--o{ " + N(L"TABLE_", i) + L" : has\n";
        if (i % 7 == 0) s += N(L"TABLE_", i) + L" }o..|| " + N(L"TABLE_", i / 7) + L" : refers\n";
    }
    return s;
}

// Participants and events of messages, notes, activations and blocks: 20 participants and 150 events are
// about as large as the frame's 16 million pixels allow; 40 and 1,500 (the limits) are read and laid out,
// then refused by the frame.
std::wstring LargeSequenceDiagram(int participants, int eventCount) {
    std::wstring s = L"sequenceDiagram\nautonumber\n";
    for (int i = 0; i < participants; ++i) s += L"participant " + N(L"P", i) + L" as Service " + std::to_wstring(i) + L"\n";
    int events = 1;
    while (events + 6 <= eventCount) {
        const int a = events % participants, b = (events * 7 + 3) % participants;
        s += L"loop retry\n" + N(L"P", a) + L"->>+" + N(L"P", b) + L": request " + std::to_wstring(events) + L"\n";
        s += N(L"P", b) + L"-->>-" + N(L"P", a) + L": reply\nNote over " + N(L"P", b) + L": handled\nend\n";
        s += N(L"P", a) + L"->>" + N(L"P", a) + L": log\n";
        events += 6;
    }
    return s;
}

// The process's committed private bytes (PagefileUsage: wine leaves PrivateUsage at 0).
size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

// The highest private bytes of the process while it is watched, sampled every millisecond by a second thread.
struct MemoryWatch {
    std::atomic<bool> stop{false};
    std::atomic<size_t> peak{PrivateBytes()};
    std::thread sampler{[this] {
        while (!stop) {
            const size_t now = PrivateBytes();
            if (now > peak) peak = now;
            Sleep(1);
        }
    }};
    ~MemoryWatch() {
        stop = true;
        sampler.join();
    }
};

// The medians of a few renders of each of the largest diagrams, and the most memory one of them took above
// what was in use before it.
void ReportLargest() {
    constexpr int kRenders = 5;
    std::printf("%-44s %9s %9s %13s %10s\n", "largest of each kind", "wall ms", "cpu ms", "pixels", "peak MB");
    for (const LargeDiagram& d : kLargeDiagrams) {
        const std::wstring text = d.make();
        std::vector<double> wall;
        int pixelW = 0, pixelH = 0;
        size_t peak = 0;
        for (int i = 0; i < kRenders; ++i) {
            const size_t before = PrivateBytes();
            MemoryWatch watch;
            const auto t0 = std::chrono::steady_clock::now();
            int w = 0, h = 0;
            if (const auto picture = RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 900, w, h))
                pixelW = picture->pixelWidth, pixelH = picture->pixelHeight;
            wall.push_back(Ms(t0, std::chrono::steady_clock::now()));
            peak = std::max(peak, watch.peak.load() - std::min(watch.peak.load(), before));
        }
        int w = 0, h = 0;
        const double cpu = MeanCpuMs([&] { RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 900, w, h); });
        char pixels[32];
        std::snprintf(pixels, sizeof pixels, "%d x %d", pixelW, pixelH);
        std::printf("%-44s %9.1f %9.1f %13s %10.1f\n", d.name, Median(wall), cpu, pixelW ? pixels : "source shown",
                    peak / 1048576.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // One round of the comparison with mermaid over the diagrams written before (scripts/bench-mermaid.sh).
    if (argc > 2 && std::string(argv[1]) == "--set") return diagram_set::TimeSet(argv[2]);
    const std::wstring typical = TypicalFlowchart();
    {
        int w = 0, h = 0;
        RenderDiagram(typical, L"Segoe UI", Colours(), 1.0, 900, w, h);  // GDI+ start and font caches
    }
    {
        using namespace diagram_set;
        std::printf("ten realistic diagrams of each kind, each the median of 11 renders:\n");
        const std::vector<double> all = ReportKinds({{"flowchart", MakeFlowchart}, {"sequence", MakeSequence},
                                                     {"staged-seq", MakeStagedSequence}, {"class", MakeClass},
                                                     {"state", MakeState}, {"er", MakeEr}}, 11);
        std::printf("median diagram of these kinds: %.2f ms (aim: under 10 ms)\n", Median(all));
    }
    Report("50-node flowchart: read, lay out, draw", typical, 41);
    const wchar_t* decision =
        L"graph TD\nA[Start] --> B{Is it working?}\nB -- Yes --> C[Don't touch it]\n"
        L"B -- No --> D{Did you change it?}\nD -- Yes --> E[Undo the change]\n"
        L"D -- No --> F{Does anyone know?}\nF -- Yes --> G[Hide it]\nF -- No --> H((Relax))\n"
        L"E --> B\nG --> H\nC --> H";
    Report("8-node decision tree", decision, 41);
    const double read = MedianMs(41, [&] {
        Graph g;
        std::vector<std::wstring> lines;
        DiagramKind kind;
        ParseDiagramSource(typical, g, lines, kind);
    });
    const double layout = MedianMs(41, [&] {
        Graph g;
        std::vector<std::wstring> lines;
        DiagramKind kind;
        ParseDiagramSource(typical, g, lines, kind);
        GraphLayout l(g, EstimatedMeasure());
        LayOutGraph(l);
    });
    std::printf("  of which read %.2f ms, read + layout (estimated text) %.2f ms\n", read, layout);
    ReportDrawingCosts(typical);

    std::wstring big = L"graph TD\n";
    for (int i = 0; i < 5000; ++i) big += N(i % 2000) + L" --> " + N((i * 7 + 3) % 2000) + L"\n";
    Report("2,000 nodes, 5,000 edges", big, 5);

    std::wstring complete60 = L"graph TD\n", complete50 = L"graph TD\n";
    for (int i = 0; i < 60; ++i)
        for (int j = i + 1; j < 60; ++j) {
            complete60 += N(i) + L" --> " + N(j) + L"\n";
            if (j < 50) complete50 += N(i) + L" --> " + N(j) + L"\n";
        }
    Report("complete graph of 60 nodes", complete60, 5);
    Report("complete graph of 50 nodes (1,225 edges)", complete50, 5);

    std::wstring chain = L"graph LR\n";
    for (int i = 0; i < 10000; ++i) chain += N(i) + L" --> " + N(i + 1) + L"\n";
    Report("chain of 10,000 nodes", chain, 5);
    std::wstring chain400 = L"graph TD\n";
    for (int i = 0; i < 399; ++i) chain400 += N(i) + L" --> " + N(i + 1) + L"\n";
    Report("chain of 400 nodes", chain400, 5);

    std::wstring nested = L"graph TD\n";
    for (int i = 0; i < 500; ++i) nested += L"subgraph s" + std::to_wstring(i) + L"\n";
    nested += L"A --> B\n";
    Report("500 nested subgraphs", nested, 5);

    std::wstring label = L"graph TD\nA[\"";
    for (int i = 0; i < 100000; ++i) label += L"word <b>x</b> ";
    label += L"\"] --> B";
    Report("1 MB label", label, 5);

    const struct {
        const char* what;
        const char* fixture;
    } kRealistic[] = {
        {"class diagram, 10 classes", "class-domain-model.mmd"},
        {"state diagram, 18 states, 2 composites", "state-order.mmd"},
        {"entity-relationship diagram, 8 tables", "er-schema.mmd"},
        {"sequence diagram, login with alt, loop, notes", "sequence-login.mmd"},
    };
    for (const auto& r : kRealistic) {
        const std::wstring text = Fixture(r.fixture);
        Report(r.what, text, 41);
        ReportReadAndLayout(text);
    }
    Report("class diagram, 100 classes of 8 members", LargeClassDiagram(), 5);
    Report("state diagram, 150 states in 10 composites", LargeStateDiagram(), 5);
    Report("entity-relationship diagram, 60 tables", LargeErDiagram(), 5);
    Report("sequence diagram, 20 participants, 150 events", LargeSequenceDiagram(20, 150), 5);
    Report("sequence diagram, 40 participants, 1,500 events", LargeSequenceDiagram(40, 1500), 5);
    std::wstring beyond = L"sequenceDiagram\n";
    for (int i = 0; i < 10000; ++i) beyond += N(L"P", i % 500) + L"->>" + N(L"P", (i * 7) % 500) + L": m\n";
    Report("sequence diagram, 500 participants, 10,000 messages", beyond, 5);
    ReportLargest();
    return 0;
}
