// Fuzz target: the Markdown reader on a whole file, then the document invariants.
// The first byte picks the options: bit 0 reads the rest as raw UTF-16 LE units (unpaired surrogates and
// U+0000 included) instead of UTF-8; bit 1 also parses the text a second time into a list item of a
// document that already holds blocks, as Markdown is parsed into containers that are not empty (its texts
// are copied, while the first parse's share the file's text); bit 2 lowers the document's ceiling to
// 2^(10 + the top four bits) bytes, so that the readers stop at it anywhere in the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DocumentInvariants.h"
#include "document/MarkdownDocument.h"
#include "document/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    ++data;
    --size;
    std::wstring text;
    if (options & 1) {
        for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    } else {
        text = Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
    }
    Document doc;
    if (options & 4) doc.memoryCeiling = size_t(1) << (10 + (options >> 4));
    ParseMarkdownDocument(SharedText::Adopt(std::wstring(text)), doc);  // as the viewer reads a file
    if (options & 2) ParseMarkdown(text, doc, doc.root.AppendChild(BlockKind::List).AppendChild(BlockKind::ListItem));
    RequireDocumentInvariants(doc);
    return 0;
}
