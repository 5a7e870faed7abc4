// Fuzz target: the body of a state diagram (UTF-8), behind its header line, read and laid out
// (GraphFuzz.h).
#include "GraphFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzGraphDiagram("stateDiagram-v2\n", data, size);
}
