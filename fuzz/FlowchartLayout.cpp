// Fuzz target: a diagram's text (UTF-8) of any graph kind read and laid out (GraphFuzz.h).
#include "GraphFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzGraphDiagram("", data, size); }
