#include "document/ReaderWork.h"

uint64_t g_readerWork = 0;
