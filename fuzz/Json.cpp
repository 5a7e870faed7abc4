// Fuzz target: the lenient JSON reader, then the look-ups the notebook converter makes on its tree.
#include "document/Json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue root;
    ReadNotebookJson(text, root);
    const JsonValue& cells = root.Find("cells");
    for (const JsonValue& cell : cells.items) {
        (void)cell.Find("source").Text();
    }
    (void)root.Text();
    return 0;
}
