// Fuzz target: the Gemtext reader on UTF-8 input, then the document invariants.
#include "DocumentInvariants.h"
#include "document/Gemtext.h"
#include "document/TextFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Document doc;
    ParseGemtext(Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size)), doc);
    RequireDocumentInvariants(doc);
    return 0;
}
