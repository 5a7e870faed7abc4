// ThreadTime.h - the CPU time the calling thread has used, for benchmarks that report it beside wall time,
// and the repetitions that make such a figure fine enough.
//
// GetThreadTimes counts thread time in ticks (10 ms under wine, about 15.6 ms on Windows), far coarser than
// many figures: a 50 ms figure read once carries about 20 % error. So a CPU figure is taken over repeated
// work whose thread time spans many ticks (MeanCpuMs), or as the mean of repeated measurements that add up
// to as much (MeanFigure); wall time comes from steady_clock, which is QueryPerformanceCounter here.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>

// A CPU figure spans at least this much thread time: 25 ticks under wine, so one tick is within 4 %.
constexpr double kCpuFigureMs = 250;
// Where hardly any thread time is counted (waiting, another process working), a few seconds end the repeats.
constexpr double kCpuFigureMostWallMs = 3000;

// Kernel and user time of the calling thread in milliseconds; 0 when the system cannot tell.
inline double ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    auto value = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(value(kernel) + value(user)) / 10000.0;
}

// The thread CPU time of one call of f, as the mean over calls repeated until the thread has used
// kCpuFigureMs. The batch starts on a tick, so that only its end is cut by the tick.
template <typename F>
double MeanCpuMs(F&& f) {
    const auto wallStart = std::chrono::steady_clock::now();
    auto wallMs = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    };
    const double previous = ThreadCpuMs();
    double start = previous;
    while (start == previous && wallMs() < 100) start = ThreadCpuMs();
    int calls = 0;
    double used = 0;
    do {
        f();
        ++calls;
        used = ThreadCpuMs() - start;
    } while (used < kCpuFigureMs && wallMs() < kCpuFigureMostWallMs);
    return used / calls;
}

// The mean of measurements of one operation that has to be set up between them: measure() does it once and
// returns its figure (fields cpu and wall, in ms), and is repeated until the figures add up to kCpuFigureMs
// of thread time. Each figure is cut by the ticks at both ends, but those errors fall either way and shrink
// in the mean. The first figure, when the caller has already taken it, counts too.
template <typename Figure, typename F>
Figure MeanFigure(F&& measure, const Figure* first = nullptr) {
    Figure sum{};
    int count = 0;
    if (first) {
        sum = *first;
        count = 1;
    }
    while (count == 0 || (sum.cpu < kCpuFigureMs && sum.wall < kCpuFigureMostWallMs)) {
        const Figure f = measure();
        sum.cpu += f.cpu;
        sum.wall += f.wall;
        ++count;
    }
    sum.cpu /= count;
    sum.wall /= count;
    return sum;
}
