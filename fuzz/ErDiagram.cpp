// Fuzz target: the body of an entity-relationship diagram (UTF-8), behind its header line, read and laid out
// (GraphFuzz.h).
#include "GraphFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzGraphDiagram("erDiagram\n", data, size);
}
