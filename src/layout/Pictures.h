// Pictures.h - finds the picture of an image span through the viewer's image cache.
#pragma once

#include <memory>

#include "document/Document.h"
#include "layout/Layout.h"

// The picture of an image span; empty when there is none yet or none at all (the span then shows its
// placeholder).
std::shared_ptr<Picture> ResolveImage(LayoutPass& pass, const InlineSpan& span);
