// SvgRenderWin32.h - the drawing passes of the SVG renderer on their own, without Direct2D's SVG
// documents: what a render adds to the document (embedded SVG images and texts), drawn alone on a
// transparent canvas at twice the root's size. It runs wherever Direct2D 1.1 and DirectWrite do, so the
// passes can be checked where SVG documents are missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool RenderSvgPassesOnly(const std::string& svg, std::vector<uint8_t>& pixels, int32_t& pixelWidth,
                         int32_t& pixelHeight);
