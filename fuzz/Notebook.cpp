// Fuzz target: the notebook converter on arbitrary bytes (JSON reader, cells, outputs, the Markdown and
// HTML readers it calls), then the document invariants.
#include "DocumentInvariants.h"
#include "document/Notebook.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Document doc;
    ConvertNotebook(std::string(reinterpret_cast<const char*>(data), size), doc);
    RequireDocumentInvariants(doc);
    return 0;
}
