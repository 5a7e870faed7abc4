// Reads, lays out and draws flowcharts as every layout of a document with diagrams does, and reports the
// median time of a typical 50-node flowchart, of its phases, and of the large and hostile cases (which
// must stay bounded: they are refused by the limits or laid out in roughly linear time).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "diagrams/DiagramRender.h"
#include "diagrams/graph/Graph.h"
#include "diagrams/graph/GraphLayout.h"

namespace {

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

template <typename F>
double Median(int rounds, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        times.push_back(Ms(t0, std::chrono::steady_clock::now()));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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

DiagramColors Colours() {
    DiagramColors c;
    c.background = 0xFFFFFF;
    c.text = 0x282320;
    c.nodeFill = 0xF5EDE0;
    c.nodeBorder = 0xB85F00;
    c.line = 0x6E6359;
    c.clusterFill = 0xF6F6F6;
    c.clusterBorder = 0xE0DDDA;
    return c;
}

void Report(const char* what, const std::wstring& text, int rounds) {
    int w = 0, h = 0;
    bool drawn = false;
    const double ms =
        Median(rounds, [&] { drawn = RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 900, w, h) != nullptr; });
    std::printf("%-44s %8.2f ms median of %d (%s, %.1f KB of text)\n", what, ms, rounds,
                drawn ? "drawn" : "source shown", text.size() * 2 / 1024.0);
}

}  // namespace

int main() {
    const std::wstring typical = TypicalFlowchart();
    {
        int w = 0, h = 0;
        RenderDiagram(typical, L"Segoe UI", Colours(), 1.0, 900, w, h);  // GDI+ start and font caches
    }
    Report("50-node flowchart: read, lay out, draw", typical, 41);
    const wchar_t* decision =
        L"graph TD\nA[Start] --> B{Is it working?}\nB -- Yes --> C[Don't touch it]\n"
        L"B -- No --> D{Did you change it?}\nD -- Yes --> E[Undo the change]\n"
        L"D -- No --> F{Does anyone know?}\nF -- Yes --> G[Hide it]\nF -- No --> H((Relax))\n"
        L"E --> B\nG --> H\nC --> H";
    Report("8-node decision tree", decision, 41);
    const double read = Median(41, [&] {
        Graph g;
        std::vector<std::wstring> lines;
        DiagramKind kind;
        ParseDiagramSource(typical, g, lines, kind);
    });
    const double layout = Median(41, [&] {
        Graph g;
        std::vector<std::wstring> lines;
        DiagramKind kind;
        ParseDiagramSource(typical, g, lines, kind);
        GraphLayout l(g, EstimatedMeasure());
        LayOutGraph(l);
    });
    std::printf("  of which read %.2f ms, read + layout (estimated text) %.2f ms\n", read, layout);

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
    return 0;
}
