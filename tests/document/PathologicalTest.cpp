#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "../../bench/MarkdownPathological.h"
#include "document/MarkdownDocument.h"

namespace {

// A quadratic reader needs minutes on these inputs; a linear one well under a second. The bound is
// generous because sanitizer builds and wine are slow.
constexpr double kMaxSeconds = 30.0;
// The readers bound every nesting; the layout walks the tree recursively.
constexpr size_t kMaxDocumentDepth = 512;

size_t DocumentDepth(const Document& doc) {
    size_t deepest = 0;
    std::vector<std::pair<const Block*, size_t>> pending{{&doc.root, 0}};
    while (!pending.empty()) {
        auto [block, depth] = pending.back();
        pending.pop_back();
        if (depth > deepest) deepest = depth;
        for (const Block& child : block->children) pending.push_back({&child, depth + 1});
    }
    return deepest;
}

TEST(Pathological, HostileInputStaysFastAndShallow) {
    for (const PathologicalCase& c : MakePathologicalCases()) {
        auto start = std::chrono::steady_clock::now();
        Document doc;
        ParseMarkdownDocument(c.text, doc);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, kMaxSeconds) << c.name;
        EXPECT_LE(DocumentDepth(doc), kMaxDocumentDepth) << c.name;
    }
}

}  // namespace
