// Time of the readers on each hostile shape at its repeat count n and at 2n. A linear reader takes about
// twice as long at 2n; a ratio well above 2.5 means a search that restarts from every position. An argument
// d divides every repeat count by d (for a quick look at a reader that is still slow), and a second one
// picks the shapes whose name contains it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MarkdownPathological.h"
#include "document/HtmlConvert.h"
#include "document/MarkdownDocument.h"

namespace {

double Seconds(const PathologicalShape& shape, size_t n, size_t& units) {
    const std::wstring text = shape.make(n);
    units = text.size();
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
    std::printf("%-45s %10s %9s %10s %9s %6s\n", "shape", "KB at n", "s", "KB at 2n", "s", "ratio");
    for (const PathologicalShape& shape : PathologicalShapes()) {
        if (!std::strstr(shape.name, only)) continue;
        const size_t n = std::max<size_t>(1, shape.n / divisor);
        size_t units1 = 0, units2 = 0;
        double t1 = Seconds(shape, n, units1);
        double t2 = Seconds(shape, 2 * n, units2);
        std::printf("%-45s %10.1f %9.3f %10.1f %9.3f %6.2f\n", shape.name, units1 / 1024.0, t1, units2 / 1024.0, t2,
                    t1 > 0 ? t2 / t1 : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
