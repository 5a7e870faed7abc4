// Reads, lays out and draws class, state, entity-relationship and sequence diagrams as every layout of a
// document with diagrams does, and reports the median time of each kind's realistic fixture and of its
// large case, with the share of reading and laying out (estimated text) for the realistic ones.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diagrams/Diagram.h"
#include "diagrams/DiagramRender.h"
#include "diagrams/graph/Graph.h"
#include "diagrams/graph/GraphLayout.h"
#include "diagrams/sequence/SequenceLayout.h"
#include "document/TextFile.h"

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

std::wstring Fixture(const char* name) {
    std::ifstream in(std::string(KESTRANA_SOURCE_DIR) + "/tests/data/diagrams/" + name, std::ios::binary);
    return Utf8ToWide(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void Report(const char* what, const std::wstring& text, int rounds) {
    int w = 0, h = 0;
    bool drawn = false;
    const double ms =
        Median(rounds, [&] { drawn = RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 900, w, h) != nullptr; });
    std::printf("%-48s %8.2f ms median of %d (%s, %d x %d)\n", what, ms, rounds, drawn ? "drawn" : "source shown", w,
                h);
}

// Reading and laying out alone, with the estimated text measure.
void ReportReadAndLayout(const std::wstring& text) {
    const double ms = Median(41, [&] {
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

}  // namespace

int main() {
    {
        int w = 0, h = 0;
        RenderDiagram(Fixture("class-domain-model.mmd"), L"Segoe UI", Colours(), 1.0, 900, w, h);  // GDI+ start
    }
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
    return 0;
}
