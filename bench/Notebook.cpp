// Converts a notebook of about 20 MB, most of it base64 pictures as plotting notebooks carry them, and
// reports the conversion time and throughput.
#include "document/Document.h"
#include "document/Notebook.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Cells are added until the text reaches this size, so it ends a little over. 33 cells come to
// about 19.81 MB, and a 34th cell takes it to about 20.41 MB.
constexpr size_t kTargetBytes = 20u * 1000u * 1000u;
constexpr size_t kPictureBase64Bytes = 600u * 1000u;
// The best of five runs is reported.
constexpr int kRuns = 5;

// Each character is one linear congruential step. The top 6 bits, seed >> 26 on a 32-bit value,
// give 0 to 63, an index into the 64-character alphabet. Seeding by cell number makes each picture
// differ while the whole notebook stays the same from run to run.
std::string Base64Picture(uint32_t seed) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(kPictureBase64Bytes);
    for (size_t i = 0; i < kPictureBase64Bytes; ++i) {
        seed = seed * 1664525u + 1013904223u;
        text.push_back(kAlphabet[seed >> 26]);
    }
    return text;
}

std::string BuildNotebook() {
    std::string nb = "{\"metadata\": {\"kernelspec\": {\"display_name\": \"Python 3\", \"language\": \"python\"}},\n"
                     " \"nbformat\": 4, \"nbformat_minor\": 5, \"cells\": [\n";
    // Each cell number adds a Markdown cell and a code cell whose outputs include one picture.
    for (uint32_t cell = 0; nb.size() < kTargetBytes; ++cell) {
        // A separator comes before every pair but the first, so the array gets no leading comma.
        if (cell) nb += ",\n";
        nb += "{\"cell_type\": \"markdown\", \"metadata\": {}, \"source\": [\"## Figure " + std::to_string(cell) +
              "\\n\", \"\\n\", \"The *plot* below shows run " + std::to_string(cell) + ".\\n\"]},\n";
        nb += "{\"cell_type\": \"code\", \"execution_count\": " + std::to_string(cell + 1) +
              ", \"metadata\": {}, \"source\": [\"import numpy as np\\n\", \"plt.plot(np.arange(10))\\n\"],"
              " \"outputs\": [{\"output_type\": \"stream\", \"name\": \"stdout\", \"text\": [\"done\\n\"]},"
              " {\"output_type\": \"display_data\", \"metadata\": {}, \"data\": {\"image/png\": \"" +
              Base64Picture(cell) + "\", \"text/plain\": [\"<Figure size 640x480>\"]}}]}";
    }
    nb += "\n]}\n";
    return nb;
}

}  // namespace

int main() {
    const std::string notebook = BuildNotebook();
    double best = 1e30;
    size_t blocks = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        Document doc;
        ConvertNotebook(notebook, doc);
        const auto stop = std::chrono::steady_clock::now();
        // Milliseconds; the fastest run counts.
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
        // Taken from the last run.
        blocks = doc.root.children.size();
    }
    // Decimal megabytes, matching kTargetBytes; throughput divides them by the best time in
    // seconds.
    const double megabytes = static_cast<double>(notebook.size()) / 1e6;
    std::printf("notebook: %.1f MB, %zu blocks, best of %d: %.1f ms, %.1f MB/s\n", megabytes, blocks, kRuns, best,
                megabytes / (best / 1000.0));
    return 0;
}
