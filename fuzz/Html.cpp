// Fuzz target: the HTML conversion on UTF-8 input, then the document invariants. The first byte picks how
// the text is fed: in one piece, or split in two HTML blocks of one builder with a block appended between
// them, as the Markdown renderer does.
#include "DocumentInvariants.h"
#include "document/HtmlConvert.h"
#include "document/TextFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    std::wstring text = Utf8ToWide(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    Document doc;
    if (mode & 1) {
        DocBuilder builder(doc, doc.root);
        HtmlScratch scratch;  // one for both texts, as the renderer lends one to all
        size_t cut = text.size() * (mode >> 1) / 128;
        ConvertHtmlText(builder, text.substr(0, cut), scratch);
        builder.AppendBlock(BlockKind::Paragraph).AddSpan(L"between", 0, -1);
        ConvertHtmlText(builder, text.substr(cut), scratch);
        builder.CloseAll();
    } else {
        ConvertHtml(text, doc, doc.root);
    }
    RequireDocumentInvariants(doc);

    std::unordered_set<std::wstring> anchors;
    for (const Heading& h : doc.headings) {
        if (!anchors.insert(h.anchor.str()).second) {
            std::fprintf(stderr, "heading anchor given twice\n");
            std::abort();
        }
    }
    return 0;
}
