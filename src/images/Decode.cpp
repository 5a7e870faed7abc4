#include "images/Picture.h"

// Raster and SVG decoding are not built yet: every encoded image is refused, so the layout shows its
// placeholder. Pictures made from pixels (Assign) are unaffected.
bool Picture::Decode(const uint8_t*, size_t) { return false; }
