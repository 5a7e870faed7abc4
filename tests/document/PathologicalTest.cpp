#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "../../bench/MarkdownPathological.h"
#include "document/DocumentCheck.h"
#include "document/HtmlConvert.h"
#include "document/MarkdownDocument.h"
#include "document/ReaderWork.h"

namespace {

// A quadratic reader needs minutes on these inputs; a linear one well under a second. The bound is
// generous because sanitizer builds and wine are slow.
constexpr double kMaxSeconds = 30.0;
// The readers bound every nesting; the layout walks the tree recursively.
constexpr size_t kMaxDocumentDepth = 512;
// Steps of the readers' searches per input unit. A linear reader takes a few; one that restarts a search
// from every position takes about as many as the text is long, thousands at the sizes used here.
constexpr double kMaxWorkPerUnit = 12.0;
// The work test runs each shape at this fraction of its default repeat count, which keeps it quick in the
// sanitizer build and under wine while a quadratic search would still cost tens of thousands per unit.
constexpr size_t kWorkScaleDivisor = 16;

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

void Read(const PathologicalShape& shape, const std::wstring& text, Document& doc) {
    if (shape.reader == PathologicalReader::Html) {
        ConvertHtml(text, doc, doc.root);
    } else {
        ParseMarkdownDocument(text, doc);
    }
}

TEST(Pathological, HostileInputStaysFastAndShallow) {
    for (const PathologicalShape& shape : PathologicalShapes()) {
        const std::wstring text = shape.make(shape.n);
        auto start = std::chrono::steady_clock::now();
        Document doc;
        Read(shape, text, doc);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, kMaxSeconds) << shape.name;
        EXPECT_LE(DocumentDepth(doc), kMaxDocumentDepth) << shape.name;
        EXPECT_EQ(FindDocumentFault(doc), "") << shape.name;
    }
}

TEST(Pathological, SearchesStayLinear) {
    for (const PathologicalShape& shape : PathologicalShapes()) {
        const std::wstring text = shape.make(std::max<size_t>(1, shape.n / kWorkScaleDivisor));
        Document doc;
        g_readerWork = 0;
        Read(shape, text, doc);
        const double perUnit = static_cast<double>(g_readerWork) / static_cast<double>(text.size());
        EXPECT_LE(perUnit, kMaxWorkPerUnit) << shape.name << ": " << g_readerWork << " steps for " << text.size()
                                            << " units";
    }
}

}  // namespace
