// Time of ParseMarkdownDocument on each hostile input of the pathological test.
#include <chrono>
#include <cstdio>

#include "MarkdownPathological.h"
#include "document/MarkdownDocument.h"

int main() {
    for (const PathologicalCase& c : MakePathologicalCases()) {
        auto start = std::chrono::steady_clock::now();
        Document doc;
        ParseMarkdownDocument(c.text, doc);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-50s %8.1f KB %8.3f s\n", c.name, static_cast<double>(c.text.size()) / 1024.0, seconds);
    }
    return 0;
}
