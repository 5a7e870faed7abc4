// LargeDiagrams: the largest diagram of each kind (LargeDiagrams.h) read, laid out and drawn through the
// diagram entry as a layout does. For each: the median wall and thread CPU time of a few renders, the
// picture's pixels, and the peak memory of a render above what was in use before it, both of the program's
// own heap (the pixels, the model, the layout) and of the whole process (GDI+ too, sampled every
// millisecond from a second thread).
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "AllocationCount.h"
#include "LargeDiagrams.h"
#include "diagrams/DiagramRender.h"

namespace {

constexpr int kRenders = 5;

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

// The process's committed private bytes (PagefileUsage: wine leaves PrivateUsage at 0).
size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

double ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

// The highest private bytes of the process while it is watched.
struct MemoryWatch {
    std::atomic<bool> stop{false};
    std::atomic<size_t> peak{0};
    std::thread sampler;
    MemoryWatch()
        : peak(PrivateBytes()), sampler([this] {
              while (!stop) {
                  const size_t now = PrivateBytes();
                  if (now > peak) peak = now;
                  Sleep(1);
              }
          }) {}
    ~MemoryWatch() {
        stop = true;
        sampler.join();
    }
};

}  // namespace

int main() {
    {
        int w = 0, h = 0;
        RenderDiagram(L"graph TD\nA --> B", L"Segoe UI", Colours(), 1.0, 900, w, h);  // GDI+ start and font caches
    }
    std::printf("%-44s %9s %9s %13s %10s %10s\n", "largest of each kind", "wall ms", "cpu ms", "pixels", "heap MB",
                "process MB");
    for (const LargeDiagram& d : kLargeDiagrams) {
        const std::wstring text = d.make();
        std::vector<double> wall, cpu;
        int pixelW = 0, pixelH = 0;
        size_t heapPeak = 0, processPeak = 0;
        for (int i = 0; i < kRenders; ++i) {
            const size_t heapBefore = g_allocations.live, processBefore = PrivateBytes();
            ResetAllocationCounts();
            MemoryWatch watch;
            const double cpu0 = ThreadCpuMs();
            const auto t0 = std::chrono::steady_clock::now();
            int w = 0, h = 0;
            {
                const auto picture = RenderDiagram(text, L"Segoe UI", Colours(), 1.0, 900, w, h);
                if (picture) pixelW = picture->pixelWidth, pixelH = picture->pixelHeight;
            }
            wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            cpu.push_back(ThreadCpuMs() - cpu0);
            heapPeak = std::max(heapPeak, g_allocations.peak - heapBefore);
            processPeak = std::max(processPeak, watch.peak.load() - std::min(watch.peak.load(), processBefore));
        }
        std::sort(wall.begin(), wall.end());
        std::sort(cpu.begin(), cpu.end());
        char pixels[32];
        std::snprintf(pixels, sizeof pixels, "%d x %d", pixelW, pixelH);
        std::printf("%-44s %9.1f %9.1f %13s %10.1f %10.1f\n", d.name, wall[kRenders / 2], cpu[kRenders / 2],
                    pixelW ? pixels : "source shown", heapPeak / 1048576.0, processPeak / 1048576.0);
    }
    return 0;
}
