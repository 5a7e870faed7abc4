// Fuzz target: the string work of SVG rendering (size checks, root size, images, badge and tspan texts)
// on any bytes, with the bounds their callers rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "images/Svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string svg(reinterpret_cast<const char*>(data), size);
    LooksLikeSvg(data, size);
    double w = 0, h = 0;
    if (ReadSvgRootSize(svg, w, h) && !(w >= 1 && w <= kMaxSvgSide && h >= 1 && h <= kMaxSvgSide)) std::abort();
    const auto images = FindSvgImages(svg);
    if (images.size() > kMaxSvgImages) std::abort();
    for (const SvgImage& image : images)
        if (!(image.width >= 1 && image.height >= 1) || image.document.find("<svg") == std::string::npos) std::abort();
    const auto badges = FindSvgBadgeTexts(svg);
    const auto tspans = FindSvgTspanTexts(svg);
    if (badges.size() > kMaxSvgTexts || tspans.size() > kMaxSvgTexts) std::abort();
    for (const SvgBadgeText& t : badges) {
        if (t.text.empty()) std::abort();
        ParseSvgColor(t.fill, float(t.opacity));
    }
    for (const SvgTspanText& t : tspans)
        if (t.text.empty() || t.fill.empty()) std::abort();
    if (ReplaceSvgReferences(svg).size() > svg.size()) std::abort();
    if (DecodeBase64(svg).size() > svg.size()) std::abort();
    return 0;
}
