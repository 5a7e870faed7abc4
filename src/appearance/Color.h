// Color.h - colour mixing for every derived colour of the viewer.
//
// Colours are COLORREF values (0x00BBGGRR). The type is spelled as a 32-bit integer here so that the
// portable build, which has no Windows headers, shares the same function.
#pragma once

#include <cstdint>

// Mixes from toward to, channel by channel: from + (to - from) * t, truncated toward zero. The fourth byte
// of the result is 0.
uint32_t BlendColor(uint32_t from, uint32_t to, double t);
