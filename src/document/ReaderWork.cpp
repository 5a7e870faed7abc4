/*
 * Defines the reader work counter and the model chunk byte count.
 */
#include "document/ReaderWork.h"

uint64_t g_readerWork = 0;
std::atomic<size_t> g_modelChunkBytes{0};
