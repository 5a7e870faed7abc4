/*
 * Pulls a few facts out of SVG text by plain string search, with no XML parser: whether bytes look
 * like SVG, the root's size, embedded base64 SVG images, and text in two shapes (badge texts and
 * texts held in a tspan). Small readers turn attribute values into numbers, colours and unescaped
 * text, each giving 0, white or empty on input it cannot read. The text finders collect every
 * position of a group marker once, then binary-search the last one before each text element to
 * decide its scale, fill, font size or offset. An open group counts only when no "</g>" was
 * written between its start and the text.
 */
#include "images/Svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr size_t npos = std::string_view::npos;
// The font size texts take when the document names none.
constexpr double kDefaultSvgFontSize = 11;
// Only hrefs that begin with exactly this are decoded; everything after it is read as base64.
constexpr std::string_view kSvgDataPrefix = "data:image/svg+xml;base64,";

// Where each occurrence of a marker starts, in order, so that "the last one at or before" is a binary
// search instead of a scan back through the document for every text element.
std::vector<size_t> Occurrences(std::string_view text, std::string_view marker) {
    std::vector<size_t> at;
    // Each search resumes past the whole marker, so matches never overlap: "aaaa" with marker "aa"
    // gives 0 and 2, and the result is sorted as LastAtOrBefore needs.
    for (size_t p = text.find(marker); p != npos; p = text.find(marker, p + marker.size())) at.push_back(p);
    return at;
}

// Index into `at` of the last position <= limit; -1 when there is none.
long LastAtOrBefore(const std::vector<size_t>& at, size_t limit) {
    // upper_bound finds the first position past limit, and the one before it is the answer: with
    // at = {3, 10, 20} a limit of 10 gives 1, and a limit of 2 gives -1.
    return long(std::upper_bound(at.begin(), at.end(), limit) - at.begin()) - 1;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A root attribute written the way XML allows: any white space before the name and around the equals
// sign, single or double quotes.
std::string_view RootAttribute(std::string_view tag, std::string_view name) {
    for (size_t p = tag.find(name); p != npos; p = tag.find(name, p + 1)) {
        // The name must follow white space, so "stroke-width" never answers "width", and a match
        // at the tag's start (the element name) is skipped.
        if (p == 0 || !IsXmlSpace(tag[p - 1])) continue;
        size_t q = p + name.size();
        while (q < tag.size() && IsXmlSpace(tag[q])) ++q;
        if (q >= tag.size() || tag[q] != '=') continue;
        ++q;
        while (q < tag.size() && IsXmlSpace(tag[q])) ++q;
        if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) continue;
        // The value runs to the next quote of the same kind it opened with; an unclosed quote
        // gives empty at once, without trying later matches.
        const size_t end = tag.find(tag[q], q + 1);
        if (end == npos) return {};
        return tag.substr(q + 1, end - q - 1);
    }
    return {};
}

// A length of the root: a plain number or one in px. Other units and percentages give 0.
double RootLength(std::string_view value) {
    size_t b = 0;
    while (b < value.size() && IsXmlSpace(value[b])) ++b;
    value.remove_prefix(b);
    double number = 0;
    // from_chars takes neither leading white space nor '+', hence the stripping above. Words like
    // "inf" or "nan" do parse, so isfinite refuses them.
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || !std::isfinite(number)) return 0;
    std::string_view rest(end, size_t(value.data() + value.size() - end));
    // "12px " gives 12, but "12 px" and "50%" give 0, because anything left after the unit refuses
    // the value.
    if (rest.substr(0, 2) == "px") rest.remove_prefix(2);
    while (!rest.empty() && IsXmlSpace(rest.front())) rest.remove_prefix(1);
    return rest.empty() ? number : 0;
}

// The views point into the svg passed to TextElements and are valid only while that text lives.
struct TextElement {
    size_t start = 0;   // of "<text"
    std::string_view openTag;
    std::string_view content;
    size_t close = 0;   // of "</text>"
};

// The text elements from the start: "<text", the next '>', the next "</text>"; the walk stops at the first
// that is not complete.
std::vector<TextElement> TextElements(std::string_view svg) {
    std::vector<TextElement> elements;
    size_t pos = 0;
    while (true) {
        const size_t start = svg.find("<text", pos);
        if (start == npos) break;
        // The opening tag ends at the first '>' after "<text", and any tag whose name begins with
        // "text" counts.
        const size_t gt = svg.find('>', start);
        if (gt == npos) break;
        const size_t close = svg.find("</text>", gt);
        if (close == npos) break;
        TextElement e;
        e.start = start;
        e.openTag = svg.substr(start, gt - start + 1);
        e.content = svg.substr(gt + 1, close - gt - 1);
        e.close = close;
        elements.push_back(e);
        // 7 is the length of "</text>", so the next search starts after this element.
        pos = close + 7;
    }
    return elements;
}

double NumberAttribute(std::string_view tag, std::string_view name) { return SvgNumber(GetSvgAttribute(tag, name)); }

double Opacity(std::string_view tag) {
    const std::string value = GetSvgAttribute(tag, "fill-opacity");
    // A missing attribute means fully opaque. One that is present but unreadable gives 0 through
    // SvgNumber.
    return value.empty() ? 1.0 : SvgNumber(value);
}

}  // namespace

bool LooksLikeSvg(const uint8_t* bytes, size_t count) {
    if (!bytes || count < 4 || count > kMaxSvgBytes) return false;
    // Only the first kSvgStartWindow bytes are searched, so a "<svg" further in does not count.
    std::string_view head(reinterpret_cast<const char*>(bytes), std::min(count, kSvgStartWindow));
    return head.find("<svg") != npos;
}

bool ReadSvgRootSize(std::string_view svg, double& width, double& height) {
    width = height = 0;
    // The root is the first element: comments, processing instructions and the document type come first.
    size_t p = 0;
    while (true) {
        p = svg.find('<', p);
        if (p == npos) return false;
        const std::string_view at = svg.substr(p);
        size_t skipTo = npos;
        // Each kind of construct is skipped to just past its own terminator. One left unterminated
        // means there is no root, which gives false.
        if (at.substr(0, 4) == "<!--") {
            skipTo = svg.find("-->", p + 4);
            if (skipTo != npos) skipTo += 3;
        } else if (at.substr(0, 2) == "<?") {
            skipTo = svg.find("?>", p + 2);
            if (skipTo != npos) skipTo += 2;
        } else if (at.substr(0, 2) == "<!") {
            skipTo = svg.find('>', p + 2);
            if (skipTo != npos) skipTo += 1;
        } else {
            break;
        }
        if (skipTo == npos) return false;
        p = skipTo;
    }
    // The name must be followed by white space, '>' or '/', so "<svgx" is refused, and so is a
    // document ending right after "<svg".
    if (svg.substr(p, 4) != "<svg" || p + 4 >= svg.size()) return false;
    const char after = svg[p + 4];
    if (!IsXmlSpace(after) && after != '>' && after != '/') return false;
    const size_t gt = svg.find('>', p);
    // With no '>' the tag runs to the end of the text.
    const std::string_view tag = svg.substr(p, gt == npos ? npos : gt - p + 1);
    width = RootLength(RootAttribute(tag, "width"));
    height = RootLength(RootAttribute(tag, "height"));
    // width and height keep what was read even when the result is false; only the early returns
    // leave them at 0.
    return width >= 1 && width <= kMaxSvgSide && height >= 1 && height <= kMaxSvgSide;
}

std::string GetSvgAttribute(std::string_view tag, std::string_view name) {
    std::string pattern;
    pattern.reserve(name.size() + 3);
    // For name "fill" the pattern is ` fill="`. It needs one plain space before and double quotes,
    // and the first match wins. This is why "href" never matches inside "xlink:href", where a
    // colon precedes it.
    pattern += ' ';
    pattern += name;
    pattern += "=\"";
    const size_t p = tag.find(pattern);
    if (p == npos) return {};
    const size_t start = p + pattern.size();
    if (start >= tag.size()) return {};
    const size_t end = tag.find('"', start);
    if (end == npos) return {};
    return std::string(tag.substr(start, end - start));
}

SvgColor ParseSvgColor(std::string_view text, float alpha) {
    // Colours that are neither '#' forms nor "black" stay white.
    uint32_t rgb = 0xFFFFFF;
    if (!text.empty() && text[0] == '#') {
        std::string digits(text.substr(1));
        // Three digits double up: "#abc" reads as "aabbcc".
        if (text.size() == 4) digits = {text[1], text[1], text[2], text[2], text[3], text[3]};
        uint64_t value = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            // Saturates like the C library's reading of an unsigned 32-bit number.
            value = std::min<uint64_t>(value * 16 + uint64_t(d), 0xFFFFFFFFu);
        }
        // Reading stops at the first non-hex character, and only the low 24 bits are kept:
        // "#1234567" gives 0x234567, so red is 0x23. A lone "#" gives black.
        rgb = uint32_t(value);
    } else if (text == "black") {
        rgb = 0;
    }
    SvgColor c;
    c.r = float((rgb >> 16) & 0xFF) / 255.0f;
    c.g = float((rgb >> 8) & 0xFF) / 255.0f;
    c.b = float(rgb & 0xFF) / 255.0f;
    c.a = alpha;
    return c;
}

std::string DecodeBase64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
        else if (ch == '+') v = 62;
        else if (ch == '/') v = 63;
        else continue;
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

double SvgNumber(std::string_view value) {
    size_t b = 0;
    while (b < value.size() && IsXmlSpace(value[b])) ++b;
    value.remove_prefix(b);
    if (!value.empty() && value[0] == '+') value.remove_prefix(1);
    // Words such as "inf" and "nan" would parse, so a leading letter of either gives 0 at once.
    if (value.empty() || value[0] == 'i' || value[0] == 'I' || value[0] == 'n' || value[0] == 'N') return 0;
    double number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    (void)end;
    // Unlike RootLength, text after the number is ignored: "0.5) more" gives 0.5. This lets
    // callers read the first number of a substring that runs to the document's end.
    if (error != std::errc() || !std::isfinite(number)) return 0;
    return number;
}

std::string ReplaceSvgReferences(std::string_view text) {
    // Replacing "&amp;" until none is left is the same as collapsing each one as soon as it is complete
    // in the output: the pattern cannot overlap itself, so a collapse never hides an earlier match.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        // Only the last four characters are dropped, leaving '&'. This makes "&amp;amp;lt;"
        // collapse step by step to "&lt;", which the pass below turns into '<'.
        if (c == ';' && out.size() >= 5 && out.compare(out.size() - 5, 5, "&amp;") == 0) out.resize(out.size() - 4);
    }
    static const struct {
        std::string_view from;
        char to;
    } kReferences[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    // Each reference is replaced in a single pass. The characters put in ('<', '>', '"') cannot
    // begin another reference, so the order of passes does not change the result.
    for (const auto& r : kReferences) {
        if (out.find(r.from) == npos) continue;
        std::string next;
        next.reserve(out.size());
        size_t p = 0;
        for (size_t q = out.find(r.from); q != npos; q = out.find(r.from, p)) {
            next.append(out, p, q - p);
            next += r.to;
            p = q + r.from.size();
        }
        next.append(out, p, npos);
        out.swap(next);
    }
    return out;
}

std::vector<SvgImage> FindSvgImages(std::string_view svg) {
    std::vector<SvgImage> images;
    size_t pos = 0;
    // At most kMaxSvgImages images are returned; later ones are not looked at.
    while (images.size() < kMaxSvgImages) {
        const size_t start = svg.find("<image ", pos);
        if (start == npos) break;
        const size_t gt = svg.find('>', start);
        if (gt == npos) break;
        const std::string_view tag = svg.substr(start, gt - start + 1);
        // pos moves past this tag before any skip below, so a refused tag is never found again.
        pos = gt + 1;
        std::string href = GetSvgAttribute(tag, "href");
        if (href.empty()) href = GetSvgAttribute(tag, "xlink:href");
        // An empty href also fails this comparison and is skipped.
        if (href.compare(0, kSvgDataPrefix.size(), kSvgDataPrefix) != 0) continue;
        SvgImage image;
        image.document = DecodeBase64(std::string_view(href).substr(kSvgDataPrefix.size()));
        image.x = NumberAttribute(tag, "x");
        image.y = NumberAttribute(tag, "y");
        image.width = NumberAttribute(tag, "width");
        image.height = NumberAttribute(tag, "height");
        const size_t svgAt = image.document.find("<svg");
        if (image.document.size() <= 3 || svgAt == std::string::npos || !(image.width >= 1) || !(image.height >= 1))
            continue;
        // The nested document takes the size of the box it is drawn into.
        char size[96];
        // %g keeps six significant digits: 1234567 is written "1.23457e+06", which RootLength
        // still reads.
        std::snprintf(size, sizeof size, " width=\"%g\" height=\"%g\"", image.width, image.height);
        // The size goes right after the first "<svg", and RootAttribute takes the first match. The
        // box's size therefore wins over any width or height the document declares itself.
        image.document.insert(svgAt + 4, size);
        images.push_back(std::move(image));
    }
    return images;
}

std::vector<SvgBadgeText> FindSvgBadgeTexts(std::string_view svg) {
    std::vector<SvgBadgeText> texts;
    // These are read once for the whole document: the first font-size anywhere (11 when none),
    // centring if any text asks for middle anchoring, and the first fill at or after the first "<g
    // fill=" (or anywhere, when there is none).
    const std::string baseSizeText = GetSvgAttribute(svg, "font-size");
    const double baseSize = baseSizeText.empty() ? kDefaultSvgFontSize : SvgNumber(baseSizeText);
    const bool centred = svg.find("text-anchor=\"middle\"") != npos;
    const size_t groupFillAt = svg.find("<g fill=");
    const std::string groupFill = GetSvgAttribute(groupFillAt == npos ? svg : svg.substr(groupFillAt), "fill");

    constexpr std::string_view kScaleGroup = "<g transform=\"scale(";
    const std::vector<size_t> scaleGroups = Occurrences(svg, kScaleGroup);
    const std::vector<size_t> hiddenGroups = Occurrences(svg, "<g aria-hidden");
    const std::vector<size_t> groupEnds = Occurrences(svg, "</g>");
    // The fill of each hidden group's opening tag, read once however many texts it holds.
    std::vector<std::string> hiddenFills;
    hiddenFills.reserve(hiddenGroups.size());
    for (size_t at : hiddenGroups) {
        const size_t gt = svg.find('>', at);
        hiddenFills.push_back(GetSvgAttribute(svg.substr(at, gt == npos ? npos : gt - at + 1), "fill"));
        // Once a group has no '>', no later one does either, so the walk stops. hiddenFills can
        // then be shorter than hiddenGroups, which the fill lookup below guards against.
        if (gt == npos) break;
    }

    for (const TextElement& e : TextElements(svg)) {
        if (texts.size() >= kMaxSvgTexts) break;
        // Texts holding nested elements, or carrying a filter, are left out.
        if (e.content.find('<') != npos || !GetSvgAttribute(e.openTag, "filter").empty()) continue;
        SvgBadgeText t;
        t.text = ReplaceSvgReferences(e.content);
        if (t.text.empty()) continue;
        // Groups count when they start at most 6 characters into this element's "</text>".
        const size_t limit = e.close + 6;
        double scale = 1;
        const std::string transform = GetSvgAttribute(e.openTag, "transform");
        if (!transform.empty()) {
            // A transform of another kind leaves the scale at 1 and does not fall back to the
            // enclosing group.
            if (transform.compare(0, 6, "scale(") == 0) scale = SvgNumber(std::string_view(transform).substr(6));
        } else {
            const long g = LastAtOrBefore(scaleGroups, limit);
            // A scale group counts whether or not it was closed before this text.
            if (g >= 0) scale = SvgNumber(svg.substr(scaleGroups[size_t(g)] + kScaleGroup.size()));
        }
        const double x = NumberAttribute(e.openTag, "x");
        const double y = NumberAttribute(e.openTag, "y");
        const double textLength = NumberAttribute(e.openTag, "textLength");
        std::string fill = GetSvgAttribute(e.openTag, "fill");
        if (fill.empty()) {
            const long hidden = LastAtOrBefore(hiddenGroups, limit);
            const long end = LastAtOrBefore(groupEnds, limit);
            // The hidden group's fill counts only when no "</g>" lies between its start and this
            // text.
            if (hidden >= 0 && size_t(hidden) < hiddenFills.size() &&
                (end < 0 || groupEnds[size_t(end)] < hiddenGroups[size_t(hidden)]))
                fill = hiddenFills[size_t(hidden)];
        }
        t.fill = fill.empty() ? groupFill : fill;
        t.opacity = Opacity(e.openTag);
        // With scale(.1) and a document font-size of 110, fontSize is 11, and an x of 580 places
        // the origin at 58.
        t.fontSize = scale * baseSize;
        t.originX = x * scale;
        t.originY = y * scale;
        t.stretchWidth = textLength > 0 ? textLength * scale : 0;
        t.centred = centred;
        texts.push_back(std::move(t));
    }
    return texts;
}

std::vector<SvgTspanText> FindSvgTspanTexts(std::string_view svg) {
    std::vector<SvgTspanText> texts;
    constexpr std::string_view kFontSize = " font-size=\"";
    constexpr std::string_view kTranslateGroup = "<g transform=\"translate(";
    const std::vector<size_t> fontSizes = Occurrences(svg, kFontSize);
    const std::vector<size_t> translateGroups = Occurrences(svg, kTranslateGroup);
    const std::vector<size_t> groupEnds = Occurrences(svg, "</g>");

    for (const TextElement& e : TextElements(svg)) {
        if (texts.size() >= kMaxSvgTexts) break;
        // Content of five characters or fewer cannot hold a tspan with text; only the first tspan
        // of each element is read.
        if (e.content.size() <= 5) continue;
        const size_t open = e.content.find("<tspan");
        if (open == npos) continue;
        const size_t gt = e.content.find('>', open);
        if (gt == npos) continue;
        const size_t close = e.content.find("</tspan>", gt);
        if (close == npos) continue;
        const std::string_view tspanTag = e.content.substr(open, gt - open + 1);
        SvgTspanText t;
        t.text = ReplaceSvgReferences(e.content.substr(gt + 1, close - gt - 1));
        if (t.text.empty()) continue;
        // The size of an enclosing element: the last one written before this text starts.
        const long size = LastAtOrBefore(fontSizes, e.start);
        t.fontSize = size < 0 ? kDefaultSvgFontSize : SvgNumber(svg.substr(fontSizes[size_t(size)] + kFontSize.size()));
        double dx = 0;
        const long group = LastAtOrBefore(translateGroups, e.start);
        if (group >= 0) {
            const long end = LastAtOrBefore(groupEnds, e.start);
            // Only the first number of translate(...) is taken, so the offset is horizontal; the
            // vertical one is not applied.
            if (end < 0 || groupEnds[size_t(end)] < translateGroups[size_t(group)])
                dx = SvgNumber(svg.substr(translateGroups[size_t(group)] + kTranslateGroup.size()));
        }
        t.fill = GetSvgAttribute(e.openTag, "fill");
        // A text with no fill of its own is white.
        if (t.fill.empty()) t.fill = "#fff";
        t.opacity = Opacity(e.openTag);
        t.x = NumberAttribute(tspanTag, "x") + dx;
        t.y = NumberAttribute(tspanTag, "y");
        texts.push_back(std::move(t));
    }
    return texts;
}
