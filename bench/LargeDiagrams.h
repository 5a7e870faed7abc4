// LargeDiagrams.h - the largest diagram of each kind that the picture frame still draws, shared by the tests
// that draw them and their benchmark.
//
// Each one fills the frame far down (or far across) with the shapes whose outlines are curves: rounded bars
// and boxes, rings, pie slices and curved connectors, many of them small. A drawing that hands GDI+ such an
// outline in a form it cannot stroke safely fails on these first.
#pragma once

#include <string>

struct LargeDiagram {
    const char* name;
    std::wstring (*make)();
};

namespace large_diagrams {

inline std::wstring Num(int i) { return std::to_wstring(i); }

// 120 one-day tasks: bars 3 px wide with rounded ends, down to the foot of a 3,900-px chart.
inline std::wstring GanttOneDayTasks() {
    std::wstring s = L"gantt\ndateFormat YYYY-MM-DD\nsection Tasks\n";
    for (int i = 1; i <= 120; ++i) s += L"T" + Num(i) + L" : 1d\n";
    return s;
}

// The task limit: 400 tasks in an `after` chain, in four sections, done, active, critical and milestones.
inline std::wstring GanttAfterChain() {
    static const wchar_t* const kFlags[] = {L"", L"done, ", L"active, ", L"crit, ", L"milestone, "};
    std::wstring s = L"gantt\ndateFormat YYYY-MM-DD\nsection Start\nt0 : a0, 2024-01-01, 1d\n";
    for (int i = 1; i < 400; ++i) {
        if (i % 100 == 0) s += L"section Phase " + Num(i / 100) + L"\n";
        s += L"task " + Num(i) + L" : " + kFlags[i % 5] + L"a" + Num(i) + L", after a" + Num(i - 1) + L", 1d\n";
    }
    return s;
}

// The period limit: 100 periods of 10 events in ten sections.
inline std::wstring TimelineManyPeriods() {
    std::wstring s = L"timeline\ntitle Wide\n";
    for (int i = 0; i < 100; ++i) {
        if (i % 10 == 0) s += L"section Phase " + Num(i / 10) + L"\n";
        s += Num(2000 + i);
        for (int j = 0; j < 10; ++j) s += L" : event " + Num(i) + L"." + Num(j);
        s += L"\n";
    }
    return s;
}

// One period of 120 stacked events: a column of rounded boxes 5,000 px down.
inline std::wstring TimelineTallPeriod() {
    std::wstring s = L"timeline\ntitle Tall\n2000";
    for (int j = 0; j < 120; ++j) s += L" : event number " + Num(j);
    return s + L"\n2001 : last\n";
}

// 24 branches, each with a tagged commit and a reverted one, merged back into main with a tag.
inline std::wstring GitGraphBranches() {
    std::wstring s = L"gitGraph\ncommit id: \"c0\"\n";
    for (int b = 1; b <= 24; ++b) {
        const std::wstring n = Num(b);
        s += L"branch b" + n + L"\ncheckout b" + n + L"\ncommit id: \"x" + n + L"\" tag: \"t" + n + L"\"\n";
        s += L"commit id: \"y" + n + L"\" type: REVERSE\ncheckout main\nmerge b" + n + L" tag: \"v" + n + L"\"\n";
        if (b % 3 == 0) s += L"commit id: \"h" + n + L"\" type: HIGHLIGHT\n";
    }
    return s;
}

// 400 nodes of every shape under ten branches: rounded boxes and rings down a 10,000-px picture.
inline std::wstring MindmapManyNodes() {
    static const wchar_t* const kShapes[][2] = {{L"", L""}, {L"(", L")"}, {L"[", L"]"}, {L"{{", L"}}"}, {L"((", L"))"}};
    std::wstring s = L"mindmap\n  root((Root))\n";
    int k = 0;
    for (int c = 0; c < 10; ++c) {
        s += L"    child" + Num(c) + L"\n";
        for (int j = 0; j < 39; ++j, ++k)
            s += std::wstring(L"      ") + kShapes[k % 5][0] + L"N" + Num(k) + kShapes[k % 5][1] + L"\n";
    }
    return s;
}

// The slice limit: 60 slices, each outlined.
inline std::wstring PieManySlices() {
    std::wstring s = L"pie title Sixty\n";
    for (int i = 0; i < 60; ++i) s += L"\"slice " + Num(i) + L"\" : " + Num(i + 1) + L"\n";
    return s;
}

// 20 participants (every other one an actor, whose head is a ring) and 150 events of loops, activations
// and notes.
inline std::wstring SequenceWide() {
    std::wstring s = L"sequenceDiagram\nautonumber\n";
    for (int i = 0; i < 20; ++i)
        s += i % 2 ? L"actor P" + Num(i) + L"\n" : L"participant P" + Num(i) + L" as Service " + Num(i) + L"\n";
    for (int e = 1; e + 6 <= 150; e += 6) {
        const std::wstring a = L"P" + Num(e % 20), b = L"P" + Num((e * 7 + 3) % 20);
        s += L"loop retry\n" + a + L"->>+" + b + L": request " + Num(e) + L"\n" + b + L"-->>-" + a + L": reply\n";
        s += L"Note over " + b + L": handled\nend\n" + a + L"->>" + a + L": log\n";
    }
    return s;
}

// Two actors and a participant with 260 messages: the bottom row of boxes and heads 12,000 px down.
inline std::wstring SequenceTall() {
    static const wchar_t* const kEvents[] = {L"A->>+B: m\n", L"B-->>-C: r\n", L"C->>C: self\n", L"Note over A,B: n\n"};
    std::wstring s = L"sequenceDiagram\nactor A\nparticipant B\nactor C\n";
    for (int i = 0; i < 260; ++i) s += kEvents[i % 4];
    return s;
}

// A dotted chain of 120 nodes in six shapes, rounded, stadiums, circles and cylinders among them.
inline std::wstring FlowchartChain() {
    static const wchar_t* const kShapes[][2] = {{L"(", L")"},   {L"([", L"])"}, {L"((", L"))"},
                                                {L"[(", L")]"}, {L"{", L"}"},   {L"[", L"]"}};
    auto node = [](int i) { return L"n" + Num(i) + kShapes[i % 6][0] + L"Node " + Num(i) + kShapes[i % 6][1]; };
    std::wstring s = L"flowchart TD\n";
    for (int i = 0; i < 120; ++i) s += node(i) + L" -.-> " + node(i + 1) + L"\n";
    return s;
}

// 150 states in ten composite states (rounded frames), with start and end marks (rings) in each.
inline std::wstring StateComposites() {
    std::wstring s = L"stateDiagram-v2\n[*] --> G0\n";
    for (int g = 0; g < 10; ++g) {
        s += L"state G" + Num(g) + L" {\n[*] --> S" + Num(g * 15) + L"\n";
        for (int i = g * 15; i < g * 15 + 14; ++i) s += L"S" + Num(i) + L" --> S" + Num(i + 1) + L"\n";
        s += L"S" + Num(g * 15 + 14) + L" --> [*]\n}\n";
        if (g < 9) s += L"G" + Num(g) + L" --> G" + Num(g + 1) + L"\n";
    }
    return s + L"G9 --> [*]\n";
}

// A chain of 100 tables related zero-or-one to zero-or-one: two circles at every end, 12,000 px down.
inline std::wstring ErChain() {
    std::wstring s = L"erDiagram\n";
    for (int i = 1; i < 100; ++i) s += L"T" + Num(i - 1) + L" |o--o| T" + Num(i) + L" : r\n";
    return s;
}

// A chain of 140 classes by aggregation.
inline std::wstring ClassChain() {
    std::wstring s = L"classDiagram\n";
    for (int i = 1; i < 140; ++i) s += L"C" + Num(i - 1) + L" o-- C" + Num(i) + L"\n";
    return s;
}

}  // namespace large_diagrams

inline const LargeDiagram kLargeDiagrams[] = {
    {"gantt, 120 one-day tasks", large_diagrams::GanttOneDayTasks},
    {"gantt, 400 tasks in an after chain", large_diagrams::GanttAfterChain},
    {"timeline, 100 periods of 10 events", large_diagrams::TimelineManyPeriods},
    {"timeline, a period of 120 events", large_diagrams::TimelineTallPeriod},
    {"git graph, 24 merged branches", large_diagrams::GitGraphBranches},
    {"mindmap, 400 nodes", large_diagrams::MindmapManyNodes},
    {"pie, 60 slices", large_diagrams::PieManySlices},
    {"sequence, 20 participants, 150 events", large_diagrams::SequenceWide},
    {"sequence, 3 participants, 260 events", large_diagrams::SequenceTall},
    {"flowchart, chain of 120 nodes", large_diagrams::FlowchartChain},
    {"state diagram, 150 states in 10 composites", large_diagrams::StateComposites},
    {"entity-relationship, chain of 100 tables", large_diagrams::ErChain},
    {"class diagram, chain of 140 classes", large_diagrams::ClassChain},
};
