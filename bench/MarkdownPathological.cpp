// Time of the readers on each hostile shape at its repeat count n and at 2n, the best of a few rounds. A
// linear reader takes about twice as long at 2n; a ratio well above 2.5 means a search that restarts from
// every position, and one near 1 a text the reader cuts at one of its bounds (a paragraph's inline units).
// An argument d divides every repeat count by d (for a quick look at a reader that is still slow), and a
// second one picks the shapes whose name contains it.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "MarkdownPathological.h"
#include "document/HtmlConvert.h"
#include "document/MarkdownDocument.h"

namespace {

// Each size is read this many times, alternating with the other, and its best time kept: a reading that
// takes memory from the system afresh pays a page fault for every page of it, which would count as the
// reader's work and made ratios of 3 to 10 out of linear readers.
constexpr int kRounds = 3;

// The C library keeps what a round freed for the next one: no large block is mapped afresh (and faulted in
// page by page) and the heap's top is not given back. The Windows heap has no such switch.
void KeepFreedMemory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}

double Seconds(const PathologicalShape& shape, const std::wstring& text) {
    auto start = std::chrono::steady_clock::now();
    Document doc;
    if (shape.reader == PathologicalReader::Html) {
        ConvertHtml(text, doc, doc.root);
    } else {
        ParseMarkdownDocument(text, doc);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const size_t divisor = argc > 1 ? std::max<size_t>(1, std::strtoul(argv[1], nullptr, 10)) : 1;
    const char* only = argc > 2 ? argv[2] : "";
    KeepFreedMemory();
    std::printf("%-45s %10s %9s %10s %9s %6s\n", "shape", "KB at n", "s", "KB at 2n", "s", "ratio");
    for (const PathologicalShape& shape : PathologicalShapes()) {
        if (!std::strstr(shape.name, only)) continue;
        const size_t n = std::max<size_t>(1, shape.n / divisor);
        const std::wstring text1 = shape.make(n), text2 = shape.make(2 * n);
        const size_t units1 = text1.size(), units2 = text2.size();
        double t1 = 1e30, t2 = 1e30;
        for (int round = 0; round < kRounds; ++round) {
            t1 = std::min(t1, Seconds(shape, text1));
            t2 = std::min(t2, Seconds(shape, text2));
        }
        std::printf("%-45s %10.1f %9.3f %10.1f %9.3f %6.2f\n", shape.name, units1 / 1024.0, t1, units2 / 1024.0, t2,
                    t1 > 0 ? t2 / t1 : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
