// Fuzz target: the body of a class diagram (UTF-8), behind its header line, read and laid out
// (GraphFuzz.h).
#include "GraphFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzGraphDiagram("classDiagram\n", data, size);
}
