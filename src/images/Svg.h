// Svg.h - the string work behind SVG rendering: the size checks, the root element's size, the attribute
// reader, colours, Base64, and the elements that the drawing passes draw after the document itself
// (embedded SVG images, badge texts, texts held in a tspan).
//
// Direct2D's SVG support draws neither text elements nor SVG images embedded as data URIs, so the
// renderer finds them here with plain string searches over the source and draws them itself. This is not
// an SVG parser: it reads only the shapes of markup that status badges and similar small files write.
// Markup and attribute names are matched byte by byte, case-sensitive; texts stay UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// SVG documents above this are refused: the renderer holds the whole text several times over.
constexpr size_t kMaxSvgBytes = 4194304;
// "<svg" must start within this many bytes, so that text files are turned away without a parse.
constexpr size_t kSvgStartWindow = 2048;
// The root's declared size must lie within 1..this in both directions; it is rendered at twice that.
constexpr double kMaxSvgSide = 4096;
// Embedded SVG images are rendered by nested renders, each with its own device. Bounds on how deep they
// nest and how many one document may start keep a hostile file from costing minutes.
constexpr int kMaxSvgImageDepth = 3;
constexpr size_t kMaxSvgImages = 16;
// Each text costs a DirectWrite layout on the thread that renders; badges hold a handful.
constexpr size_t kMaxSvgTexts = 2048;

struct SvgColor {
    float r = 0, g = 0, b = 0, a = 0;
};

// An embedded SVG image: its box in user units and its decoded document, sized to the box.
struct SvgImage {
    double x = 0, y = 0, width = 0, height = 0;
    std::string document;
};

// A text element with plain content, as badges write them. The drawing scales the text's own metrics:
// font size fontSize, origin (originX, originY + baseline shift), stretched to stretchWidth when that is
// positive, centred on originX when centred is set.
struct SvgBadgeText {
    std::string text;  // character references replaced
    double originX = 0, originY = 0;
    double fontSize = 0;
    double stretchWidth = 0;
    bool centred = false;
    std::string fill;
    double opacity = 1;
};

// The first tspan of a text element, drawn at (x, y) with its baseline on y.
struct SvgTspanText {
    std::string text;
    double x = 0, y = 0;
    double fontSize = 0;
    std::string fill;
    double opacity = 1;
};

// True when the bytes may be an SVG document: at most kMaxSvgBytes, at least 4, and "<svg" starting
// within the first kSvgStartWindow bytes.
bool LooksLikeSvg(const uint8_t* bytes, size_t count);
// The width and height of the root svg element as numbers; false unless both lie within 1..kMaxSvgSide.
bool ReadSvgRootSize(std::string_view svg, double& width, double& height);

// The value of name="..." in tag, where the name follows a blank; empty when absent.
std::string GetSvgAttribute(std::string_view tag, std::string_view name);
// "#rgb" and "#rrggbb" in hexadecimal, "black"; every other word is white.
SvgColor ParseSvgColor(std::string_view text, float alpha);
// The standard Base64 alphabet; every other character is skipped and leftover bits are dropped.
std::string DecodeBase64(std::string_view text);
// The decimal number at the start of a value; 0 when there is none.
double SvgNumber(std::string_view value);
// Replaces &amp; (until none is left), then &lt;, &gt; and &quot;.
std::string ReplaceSvgReferences(std::string_view text);

// The image elements whose href is a Base64 SVG data URI, in document order, at most kMaxSvgImages.
std::vector<SvgImage> FindSvgImages(std::string_view svg);
// The text elements with plain content, in document order, at most kMaxSvgTexts.
std::vector<SvgBadgeText> FindSvgBadgeTexts(std::string_view svg);
// The first tspan of each text element that holds one, in document order, at most kMaxSvgTexts.
std::vector<SvgTspanText> FindSvgTspanTexts(std::string_view svg);

// Renders an SVG document at twice its declared size into premultiplied BGRA pixels (Windows only:
// Direct2D draws the document, the passes above its images and texts). width and height are the
// ceilings of the root's size.
bool RenderSvg(const uint8_t* bytes, uint64_t count, std::vector<uint8_t>& pixels, int32_t& pixelWidth,
               int32_t& pixelHeight, int32_t& width, int32_t& height);
