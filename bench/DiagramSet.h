// DiagramSet.h - a fixed set of realistic diagrams of every kind, ten of each, made at run time from seeded
// choices (sizes like those of documentation: 4 to 25 nodes, tasks, slices or events, with the names and
// labels such documents use), and the report of each kind's median render beside the median of its frame
// alone (the pixels, the bitmap and the picture of the same sizes with nothing drawn). Each diagram is also
// written out, with its times, for scripts/bench-mermaid.sh to render the same set with mermaid.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ThreadTime.h"
#include "diagrams/DiagramDraw.h"
#include "diagrams/DiagramRender.h"

namespace diagram_set {

// Each kind draws ten diagrams, and ReportKinds gives each index its own seed, so a kind's set is
// the same on every run.
constexpr int kPerKind = 10;

// A small 32-bit linear congruential generator. The state wraps modulo 2^32, and the seed is
// spread by a multiply and offset by one before the first step.
struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 1) {}
    // Returns a value from 0 to bound - 1. The low 8 bits are dropped because the low bits of a
    // power-of-two congruential generator repeat with short periods. bound must be positive, since
    // the modulo by zero is undefined; every caller here passes at least 1.
    int Next(int bound) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % uint32_t(bound));
    }
    // Both ends are included: Between(5, 22) is 5 + Next(18), which gives 5 to 22.
    int Between(int low, int high) { return low + Next(high - low + 1); }
};

// Draws one entry uniformly from the list, which must not be empty.
inline const wchar_t* Pick(Random& r, const std::vector<const wchar_t*>& words) { return words[size_t(r.Next(int(words.size())))]; }

// The list is built once, on the first call, and returned by reference, so callers never copy it.
inline const std::vector<const wchar_t*>& Nouns() {
    static const std::vector<const wchar_t*> kNouns = {
        L"Order", L"Customer", L"Invoice", L"Payment", L"Product", L"Account", L"Session", L"Report", L"Ticket",
        L"Shipment", L"Catalog", L"Review", L"Profile", L"Message", L"Schedule", L"Budget", L"Contract",
        L"Supplier", L"Warehouse", L"Refund", L"Coupon", L"Address", L"Team", L"Project", L"Release"};
    return kNouns;
}

inline const std::vector<const wchar_t*>& Verbs() {
    static const std::vector<const wchar_t*> kVerbs = {
        L"validate input", L"load settings", L"check permissions", L"send request", L"parse reply",
        L"store result", L"notify user", L"retry later", L"write log", L"update cache", L"render page",
        L"compute total", L"confirm order", L"close session"};
    return kVerbs;
}

// Appends the index to a random noun, e.g. "Order0" and "Order3". Names in one diagram stay
// distinct even when the same noun is drawn twice.
inline std::wstring Name(Random& r, int i) { return std::wstring(Pick(r, Nouns())) + std::to_wstring(i); }

// A flowchart of 5 to 22 nodes with random shapes and verb labels. Each node after the first gets
// one edge from a node drawn from those before it, so the nodes form a tree rooted at n0.
inline std::wstring MakeFlowchart(Random& r) {
    static const wchar_t* const kShapes[][2] = {{L"[", L"]"}, {L"(", L")"}, {L"{", L"}"}, {L"([", L"])"}, {L"[[", L"]]"}};
    const int n = r.Between(5, 22);
    // The direction is drawn first, so it is the first number each seed spends.
    std::wstring s = r.Next(2) ? L"flowchart TD\n" : L"flowchart LR\n";
    for (int i = 0; i < n; ++i) {
        const auto& shape = kShapes[r.Next(5)];
        s += L"  n" + std::to_wstring(i) + shape[0] + L"\"" + Pick(r, Verbs()) + L"\"" + shape[1] + L"\n";
    }
    for (int i = 1; i < n; ++i) {
        const int from = r.Next(i);
        // One edge in four is labelled "yes". Of the rest, one in five is dotted, and the second
        // draw is made only when the first misses.
        s += L"  n" + std::to_wstring(from) + (r.Next(4) == 0 ? L" -->|yes| " : r.Next(5) == 0 ? L" -.-> " : L" --> ") +
             L"n" + std::to_wstring(i) + L"\n";
    }
    // Only charts above six nodes get the edge back to n1, which puts a cycle into the tree.
    if (n > 6) s += L"  n" + std::to_wstring(n - 1) + L" --> n1\n";
    return s;
}

// 3 to 6 participants, the first declared as an actor, and 6 to 20 events. a and b are drawn
// independently, so a message can go from a participant to itself.
inline std::wstring MakeSequence(Random& r) {
    const int parts = r.Between(3, 6);
    std::wstring s = L"sequenceDiagram\n";
    if (r.Next(2)) s += L"  autonumber\n";
    std::vector<std::wstring> names;
    for (int i = 0; i < parts; ++i) {
        names.push_back(Name(r, i));
        s += std::wstring(i == 0 ? L"  actor " : L"  participant ") + names.back() + L"\n";
    }
    const int events = r.Between(6, 20);
    for (int e = 0; e < events; ++e) {
        const int a = r.Next(parts), b = r.Next(parts);
        // Of seven outcomes, three give a note, an alt with both branches, or a loop; the other
        // four give a plain solid or dashed message.
        switch (r.Next(7)) {
            case 0: s += L"  Note over " + names[size_t(a)] + L": " + Pick(r, Verbs()) + L"\n"; break;
            case 1:
                s += L"  alt success\n  " + names[size_t(a)] + L"->>" + names[size_t(b)] + L": " + Pick(r, Verbs()) +
                     L"\n  else failure\n  " + names[size_t(b)] + L"-->>" + names[size_t(a)] + L": error\n  end\n";
                break;
            case 2: s += L"  loop every minute\n  " + names[size_t(a)] + L"->>" + names[size_t(b)] + L": poll\n  end\n"; break;
            default:
                s += L"  " + names[size_t(a)] + (r.Next(2) ? L"->>" : L"-->>") + names[size_t(b)] + L": " +
                     Pick(r, Verbs()) + L"\n";
        }
    }
    return s;
}

// A long sequence diagram as real documentation has them: six to eight services, stages in tinted `rect`
// blocks holding a dozen messages each, notes across two services, an `alt` in some stages. About
// 1,200 x 700 at its natural size, the largest kind of diagram these sets draw.
inline std::wstring MakeStagedSequence(Random& r) {
    // Each stage's rect takes one of these colours, both opaque and with alpha.
    static const wchar_t* const kTints[] = {L"rgb(191, 223, 255)", L"rgba(255, 230, 180, 0.6)", L"rgb(220, 250, 220)",
                                           L"rgb(240, 220, 250)"};
    // Six to eight participants, so parts - 1 is at least 5 and the offset draws below always have
    // a positive bound.
    const int parts = r.Between(6, 8);
    std::wstring s = L"sequenceDiagram\n";
    std::vector<std::wstring> names;
    for (int i = 0; i < parts; ++i) {
        names.push_back(Name(r, i));
        s += L"  participant " + names.back() + L"\n";
    }
    const int stages = r.Between(3, 4);
    for (int stage = 0; stage < stages; ++stage) {
        s += std::wstring(L"  rect ") + kTints[r.Next(4)] + L"\n";
        // The offset runs from 1 to parts - 1, so b never equals a. For example, with parts = 6
        // and a = 5, b = (6 + 0..4) % 6 covers 0 to 4.
        const int a = r.Next(parts), b = (a + 1 + r.Next(parts - 1)) % parts;
        s += L"  Note over " + names[size_t(a)] + L"," + names[size_t(b)] + L": stage " + std::to_wstring(stage + 1) +
             L", " + Pick(r, Verbs()) + L"\n";
        // Four to seven messages per stage, counting down. Each message also avoids sending to
        // itself by the same offset rule.
        for (int m = r.Between(4, 7); m > 0; --m) {
            const int x = r.Next(parts), y = (x + 1 + r.Next(parts - 1)) % parts;
            s += L"  " + names[size_t(x)] + (r.Next(3) ? L"->>" : L"-->>") + names[size_t(y)] + L": " + Pick(r, Verbs()) +
                 L"\n";
            if (r.Next(5) == 0) s += L"  Note right of " + names[size_t(y)] + L": " + Pick(r, Verbs()) + L"\n";
        }
        if (r.Next(2)) {
            s += L"  alt accepted\n  " + names[size_t(b)] + L"->>" + names[size_t(a)] + L": " + Pick(r, Verbs()) +
                 L"\n  else refused\n  " + names[size_t(b)] + L"-->>" + names[size_t(a)] + L": error\n  end\n";
        }
        // Closes the stage's rect. The alt above is closed by its own end, so the blocks nest
        // properly.
        s += L"  end\n";
    }
    return s;
}

// 4 to 12 classes with quoted display names, 1 to 4 fields and 0 to 3 methods each. The member
// numbers count down, e.g. field3, field2, field1.
inline std::wstring MakeClass(Random& r) {
    const int n = r.Between(4, 12);
    std::wstring s = L"classDiagram\n";
    for (int i = 0; i < n; ++i) {
        s += L"  class C" + std::to_wstring(i) + L"[\"" + Name(r, i) + L"\"] {\n";
        for (int m = r.Between(1, 4); m > 0; --m) s += L"    +String field" + std::to_wstring(m) + L"\n";
        for (int m = r.Between(0, 3); m > 0; --m) s += L"    +method" + std::to_wstring(m) + L"(arg) bool\n";
        s += L"  }\n";
    }
    static const wchar_t* const kRelations[] = {L" <|-- ", L" *-- ", L" o-- ", L" --> ", L" ..> "};
    // Class i relates to a class drawn from those before it, so every class is reached from C0.
    for (int i = 1; i < n; ++i)
        s += L"  C" + std::to_wstring(r.Next(i)) + kRelations[r.Next(5)] + L"C" + std::to_wstring(i) +
             (r.Next(3) == 0 ? L" : uses\n" : L"\n");
    return s;
}

// A chain S0 to S(n-1) of 4 to 14 states. Half the diagrams turn the middle state into a composite
// with its own start and end.
inline std::wstring MakeState(Random& r) {
    const int n = r.Between(4, 14);
    std::wstring s = L"stateDiagram-v2\n  [*] --> S0\n";
    const bool composite = r.Next(2) != 0;
    for (int i = 0; i + 1 < n; ++i) {
        // The composite block is written just before that state's outgoing transition. For
        // example, with n = 4 it is S2's block, followed by S2 --> S3.
        if (composite && i == n / 2) {
            s += L"  state S" + std::to_wstring(i) + L" {\n    [*] --> Inner\n    Inner --> Done : finish\n    Done --> [*]\n  }\n";
        }
        s += L"  S" + std::to_wstring(i) + L" --> S" + std::to_wstring(i + 1) + L" : " + Pick(r, Verbs()) + L"\n";
        // Next(4) is drawn before i > 0 is tested, so every step spends the same number of draws.
        // Next(i) is reached only when i > 0, never with a bound of zero.
        if (r.Next(4) == 0 && i > 0) s += L"  S" + std::to_wstring(i) + L" --> S" + std::to_wstring(r.Next(i)) + L" : retry\n";
    }
    s += L"  S" + std::to_wstring(n - 1) + L" --> [*]\n";
    return s;
}

// 3 to 10 tables. The relations are written before the table blocks, and each table after the
// first relates to an earlier one.
inline std::wstring MakeEr(Random& r) {
    const int n = r.Between(3, 10);
    std::wstring s = L"erDiagram\n";
    static const wchar_t* const kCardinalities[] = {L" ||--o{ ", L" ||--|{ ", L" }o..|| ", L" ||--o| "};
    for (int i = 1; i < n; ++i)
        s += L"  T" + std::to_wstring(r.Next(i)) + kCardinalities[r.Next(4)] + L"T" + std::to_wstring(i) + L" : has\n";
    for (int i = 0; i < n; ++i) {
        s += L"  T" + std::to_wstring(i) + L" {\n    int id PK\n";
        for (int c = r.Between(1, 5); c > 0; --c) s += L"    string column_" + std::to_wstring(c) + L"\n";
        s += L"  }\n";
    }
    return s;
}

// 5 to 24 tasks with a new section every fifth task. Only t0 has a date; every later task starts
// after an earlier one, so dependencies never form a cycle.
inline std::wstring MakeGantt(Random& r) {
    const int tasks = r.Between(5, 24);
    std::wstring s = L"gantt\n  title Project plan\n  dateFormat YYYY-MM-DD\n";
    if (r.Next(2)) s += L"  excludes weekends\n";
    for (int t = 0; t < tasks; ++t) {
        if (t % 5 == 0) s += L"  section Phase " + std::to_wstring(t / 5 + 1) + L"\n";
        // About one task in five is critical, and one in four of the rest is done.
        std::wstring tags = r.Next(5) == 0 ? L"crit, " : r.Next(4) == 0 ? L"done, " : L"";
        s += L"  " + std::wstring(Pick(r, Verbs())) + L" :" + tags + L"t" + std::to_wstring(t) + L", ";
        s += t == 0 ? L"2024-02-05" : L"after t" + std::to_wstring(r.Next(t));
        s += L", " + std::to_wstring(r.Between(1, 12)) + L"d\n";
    }
    // The zero-length milestone follows the last task.
    s += L"  Launch :milestone, after t" + std::to_wstring(tasks - 1) + L", 0d\n";
    return s;
}

// 3 to 10 slices with long compound names. Values run from 1.0 to 60.9, for example "37.4", and
// half the charts show the data.
inline std::wstring MakePie(Random& r) {
    const int slices = r.Between(3, 10);
    std::wstring s = r.Next(2) ? L"pie showData\n" : L"pie\n";
    s += L"  title Share by department\n";
    for (int i = 0; i < slices; ++i)
        s += L"  \"" + std::wstring(Pick(r, Nouns())) + L" and " + Pick(r, Verbs()) + L"\" : " +
             std::to_wstring(r.Between(1, 60)) + L"." + std::to_wstring(r.Next(10)) + L"\n";
    return s;
}

// The depth of a node comes from its indentation: 4, 6 and 8 spaces for branches, their children
// and details. At most that gives 1 + 5 * (1 + 4 * 3) = 66 nodes.
inline std::wstring MakeMindmap(Random& r) {
    std::wstring s = L"mindmap\n  root((Product plan))\n";
    for (int b = r.Between(3, 5); b > 0; --b) {
        s += L"    " + std::wstring(Pick(r, Nouns())) + L"\n";
        for (int c = r.Between(1, 4); c > 0; --c) {
            s += L"      " + std::wstring(Pick(r, Verbs())) + L"\n";
            for (int d = r.Between(0, 2); d > 0; --d) s += L"        " + std::wstring(Pick(r, Nouns())) + L" detail\n";
        }
    }
    return s;
}

// 4 to 12 yearly periods from 2010, with a section every four periods and up to two extra events
// on a line.
inline std::wstring MakeTimeline(Random& r) {
    std::wstring s = L"timeline\n  title Product history\n";
    const int periods = r.Between(4, 12);
    for (int p = 0; p < periods; ++p) {
        if (p % 4 == 0) s += L"  section Stage " + std::to_wstring(p / 4 + 1) + L"\n";
        s += L"  " + std::to_wstring(2010 + p) + L" : " + Pick(r, Verbs());
        for (int e = r.Between(0, 2); e > 0; --e) s += std::wstring(L" : ") + Pick(r, Nouns()) + L" launched";
        s += L"\n";
    }
    return s;
}

// Each feature branch starts from main, gets 1 to 4 commits and is merged back, sometimes after a
// commit on main and sometimes with a version tag.
inline std::wstring MakeGitGraph(Random& r) {
    std::wstring s = L"gitGraph\n  commit id: \"init\"\n";
    const int features = r.Between(1, 4);
    for (int f = 0; f < features; ++f) {
        const std::wstring branch = L"feature" + std::to_wstring(f);
        s += L"  branch " + branch + L"\n  checkout " + branch + L"\n";
        for (int c = r.Between(1, 4); c > 0; --c) s += L"  commit\n";
        s += L"  checkout main\n";
        if (r.Next(2)) s += L"  commit\n";
        s += L"  merge " + branch + (r.Next(2) ? L" tag: \"v" + std::to_wstring(f + 1) + L".0\"\n" : L"\n");
    }
    return s;
}

// name heads the report line and the written file names, and its first letter goes into each
// diagram's seed.
struct Kind {
    const char* name;
    std::wstring (*make)(Random&);
};

inline DiagramColors Colours() {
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

// Returns the upper median when the count is even. rounds must be at least 1, or the index falls
// outside an empty vector.
template <typename F>
double MedianMs(int rounds, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Writes diagram-set/<kind>-<nn>.mmd (the source, UTF-8) and <kind>-<nn>.ours ("wall-ms cpu-ms") in the
// working folder; a diagram not drawn gets no times.
inline void WriteDiagram(const char* kind, int index, const std::wstring& text, const double* wallMs, const double* cpuMs) {
    // The result is ignored, so a folder left from an earlier run does not stop the write.
    CreateDirectoryW(L"diagram-set", nullptr);
    char name[64];
    // The number counts from one in two digits, so index 0 of "flowchart" gives
    // diagram-set/flowchart-01.
    std::snprintf(name, sizeof name, "diagram-set/%s-%02d", kind, index + 1);
    // The first call, with no buffer, returns the byte count; the second fills a string of that
    // size.
    std::string utf8(size_t(WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), int(utf8.size()), nullptr, nullptr);
    // The unnamed stream is flushed and closed at the end of the statement.
    std::ofstream(std::string(name) + ".mmd", std::ios::binary) << utf8;
    const std::string times = std::string(name) + ".ours";
    // Times are written only when both are given. Otherwise a .ours file from an earlier run is
    // deleted, so it cannot pass old times off as new ones.
    if (wallMs && cpuMs)
        std::ofstream(times, std::ios::binary) << *wallMs << ' ' << *cpuMs << '\n';
    else
        DeleteFileA(times.c_str());
}

// One round of the comparison with mermaid (scripts/bench-mermaid.sh alternates it with mermaid's): every
// DIR/<name>.mmd drawn as ReportKinds draws it, its times written to DIR/<name>.ours again (none when it
// is not drawn). A Unix path is reached through wine's Z: drive.
constexpr int kSetRenders = 5;

// Takes dir by value so that it can prefix the drive. Returns 1 when no .mmd file is found and 0
// otherwise, even when none was drawn.
inline int TimeSet(std::string dir) {
    if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir + "\\*.mmd").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        std::printf("no diagrams in %s\n", dir.c_str());
        return 1;
    }
    int timed = 0;
    do {
        const std::string file = dir + "\\" + found.cFileName;
        std::ifstream in(file, std::ios::binary);
        const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Converts with the same two-call sizing as WriteDiagram, in the other direction.
        std::wstring text(size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0)), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), int(text.size()));
        // Replaces the four characters ".mmd" with ".ours".
        const std::string times = file.substr(0, file.size() - 4) + ".ours";
        int w = 0, h = 0;
        // This untimed first render checks that the diagram draws and warms its fonts. A diagram
        // not drawn loses its times and is skipped.
        if (!RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 800, w, h)) {
            DeleteFileA(times.c_str());
            continue;
        }
        const double wall = MedianMs(kSetRenders, [&] { RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 800, w, h); });
        const double cpu = MeanCpuMs([&] { RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 800, w, h); });
        std::ofstream(times, std::ios::binary) << wall << ' ' << cpu << '\n';
        ++timed;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::printf("Kestrana: %d diagrams timed\n", timed);
    return 0;
}

// Sorts its own copy. An empty list gives 0, which is what a kind with no diagram drawn prints.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// For each kind: the median over its ten diagrams of each one's median render (at a width of 800), the
// slowest diagram, the median of their thread CPU, and the median of the frames alone. Returns every
// diagram's median, for the overall one.
inline std::vector<double> ReportKinds(const std::vector<Kind>& kinds, int rounds) {
    std::vector<double> all;
    std::printf("%-10s %10s %10s %10s %10s %7s\n", "kind", "median", "slowest", "cpu", "frame", "drawn");
    for (const Kind& kind : kinds) {
        std::vector<double> renders, cpu, frames;
        int drawn = 0;
        for (int i = 0; i < kPerKind; ++i) {
            // The seed depends on the index and on the kind's first letter only. Kinds that share
            // a first letter, such as "sequence", "staged-seq" and "state", get the same seeds.
            Random random(uint32_t(i + 1) * 7919u + uint32_t(kind.name[0]));
            const std::wstring text = kind.make(random);
            int w = 0, h = 0;
            // An untimed render that decides whether the diagram counts as drawn and gives its
            // size for the frame timing.
            auto picture = RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 800, w, h);
            if (!picture) {
                WriteDiagram(kind.name, i, text, nullptr, nullptr);
                continue;
            }
            ++drawn;
            // The content size is taken as the picture's size less 24, so that the empty frame
            // below comes out the same size as the drawn one.
            const double contentW = picture->width - 24.0, contentH = picture->height - 24.0;
            // Frees the picture before timing, so its memory is not held while the renders run.
            picture.reset();
            renders.push_back(MedianMs(rounds, [&] { RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 800, w, h); }));
            cpu.push_back(MeanCpuMs([&] { RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 800, w, h); }));
            // Written with this diagram's times only after both measures are taken.
            WriteDiagram(kind.name, i, text, &renders.back(), &cpu.back());
            frames.push_back(MedianMs(rounds, [&] {
                // The callback draws nothing, so this measures only the pixels, the bitmap and the
                // picture.
                RenderToPicture(contentW, contentH, 0, 0, 1.0, 800, w, h, [](Gdiplus::Graphics&, const FramePixels&) {});
            }));
            all.push_back(renders.back());
        }
        // The slowest is the largest median among the drawn diagrams, and the guard prints 0 when
        // none was drawn.
        std::printf("%-10s %7.2f ms %7.2f ms %7.2f ms %7.2f ms %4d/%d\n", kind.name, Median(renders),
                    renders.empty() ? 0.0 : *std::max_element(renders.begin(), renders.end()), Median(cpu),
                    Median(frames), drawn, kPerKind);
    }
    return all;
}

}  // namespace diagram_set
