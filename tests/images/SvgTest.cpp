/*
 * Tests the text-level helpers of the SVG reader, with no drawing involved. Most tests walk a
 * table of inputs through one function and compare each output field. The cases pin down several
 * rules: the size limits, which syntax is accepted, what an input that fails writes back, and how
 * the text and image finders cap their output. Some inputs come from test data files read with
 * ReadTestData; the rest are inline strings.
 */
#include "images/Svg.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace {

// Views the string's bytes as uint8_t without copying, so the pointer is valid only while the
// string lives.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(LooksLikeSvg, SizeAndStartRules) {
    const std::string small = "<svg/>";
    EXPECT_TRUE(LooksLikeSvg(Bytes(small), small.size()));
    EXPECT_FALSE(LooksLikeSvg(Bytes(small), 3)) << "shorter than 4 bytes";
    EXPECT_FALSE(LooksLikeSvg(nullptr, 10));
    // "<!--" (4 bytes) plus 2045 x's plus "-->" (3 bytes) puts "<svg" at index 2052, past the
    // first 2048 bytes.
    const std::string late = "<!--" + std::string(2045, 'x') + "--><svg/>";
    EXPECT_FALSE(LooksLikeSvg(Bytes(late), late.size())) << "\"<svg\" starts after byte 2048";
    // 2044 blanks put "<svg" at indices 2044..2047, so its last byte is the 2048th.
    const std::string edge = std::string(2044, ' ') + "<svg/>";
    EXPECT_TRUE(LooksLikeSvg(Bytes(edge), edge.size())) << "\"<svg\" ends on byte 2048";
    // The buffer is kMaxSvgBytes + 5 long, so a stated size of kMaxSvgBytes + 1 stays inside it;
    // only the stated size crosses the limit, which is inclusive.
    std::string big = "<svg>" + std::string(kMaxSvgBytes, ' ');
    EXPECT_TRUE(LooksLikeSvg(Bytes(big), kMaxSvgBytes));
    EXPECT_FALSE(LooksLikeSvg(Bytes(big), kMaxSvgBytes + 1));
}

TEST(ReadSvgRootSize, RootSizeRulesAndLimits) {
    static const struct {
        const char* svg;
        bool ok;
        double w, h;
    } kCases[] = {
        {"<svg width=\"80\" height=\"20\">", true, 80, 20},
        {"<svg xmlns='x'\n  width = '10.2px'\theight=\"4096\"/>", true, 10.2, 4096},
        {"<?xml version=\"1.0\"?><!-- <svg width=\"1\"> --><!DOCTYPE svg><svg width=\"4096\" height=\"10\">", true,
         4096, 10},
        {"<svg viewBox=\"0 0 10 10\">", false, 0, 0},  // only a view box
        {"<svg width=\"0.5\" height=\"10\">", false, 0.5, 10},
        {"<svg width=\"4097\" height=\"10\">", false, 4097, 10},
        {"<svg width=\"100%\" height=\"10\">", false, 0, 10},
        {"<svg width=\"2em\" height=\"10\">", false, 0, 10},
        {"<svgx width=\"10\" height=\"10\">", false, 0, 0},
        {"<html><svg width=\"10\" height=\"10\">", false, 0, 0},  // not the root
        {"<!-- never closed <svg width=\"10\" height=\"10\">", false, 0, 0},
    };
    // w and h start at -1, so each row also checks what is written on failure: 0 where no usable
    // number was read (a percentage, an em, no width at all), and the number itself where it was
    // read but is out of range (0.5, 4097).
    for (const auto& c : kCases) {
        double w = -1, h = -1;
        EXPECT_EQ(ReadSvgRootSize(c.svg, w, h), c.ok) << c.svg;
        EXPECT_DOUBLE_EQ(w, c.w) << c.svg;
        EXPECT_DOUBLE_EQ(h, c.h) << c.svg;
    }
}

TEST(GetSvgAttribute, NeedsABlankAndDoubleQuotes) {
    static const struct {
        const char* tag;
        const char* name;
        const char* value;
    } kCases[] = {
        {"<image x=\"1\" href=\"a.svg\">", "href", "a.svg"},
        {"<image xlink:href=\"a.svg\">", "href", ""},  // href inside xlink:href does not count
        {"<image xlink:href=\"a.svg\">", "xlink:href", "a.svg"},
        {"<text x='1'>", "x", ""},
        {"<text x = \"1\">", "x", ""},
        {"<text x=\"1", "x", ""},  // no closing quote
        {"<text x=\"", "x", ""},
        {"<text dx=\"5\" x=\"7\">", "x", "7"},
        {"<text x=\"\" x=\"7\">", "x", ""},  // the first occurrence counts
    };
    // A match needs a blank before the name and "=\"" right after it. That is why "x" is not found
    // inside "dx" and "href" is not found inside "xlink:href". Single quotes, blanks around "="
    // and a missing closing quote all give an empty result.
    for (const auto& c : kCases) EXPECT_EQ(GetSvgAttribute(c.tag, c.name), c.value) << c.tag << " " << c.name;
}

TEST(ParseSvgColor, HexBlackAndEverythingElseWhite) {
    static const struct {
        const char* text;
        int r, g, b;
    } kCases[] = {
        {"#4c1", 0x44, 0xcc, 0x11}, {"#44cc11", 0x44, 0xcc, 0x11}, {"#ABCDEF", 0xab, 0xcd, 0xef},
        {"#12", 0, 0, 0x12},        {"#zz", 0, 0, 0},              {"#", 0, 0, 0},
        {"#123456789", 255, 255, 255},  // too many digits saturate
        {"black", 0, 0, 0},         {"red", 255, 255, 255},        {"Black", 255, 255, 255},
        {"", 255, 255, 255},
    };
    // Three digits are doubled: #4c1 reads as 44 cc 11. Other short hex is read as one number
    // packed from the blue end, so #12 gives blue 0x12. Only lowercase "black" names a colour; any
    // other name, an empty string or an overlong hex gives white. The alpha passed in (0.25 here)
    // is returned unchanged in every case.
    for (const auto& c : kCases) {
        SvgColor color = ParseSvgColor(c.text, 0.25f);
        EXPECT_FLOAT_EQ(color.r, c.r / 255.0f) << c.text;
        EXPECT_FLOAT_EQ(color.g, c.g / 255.0f) << c.text;
        EXPECT_FLOAT_EQ(color.b, c.b / 255.0f) << c.text;
        EXPECT_FLOAT_EQ(color.a, 0.25f) << c.text;
    }
}

// "P" holds only 6 bits, too few for a byte, so nothing comes out. In "+/+/", + is 62 and / is 63,
// giving 111110 111111 111110 111111. Regrouped into bytes that is 11111011 11111111 10111111,
// which is fb ff bf.
TEST(DecodeBase64, SkipsForeignCharactersAndDropsLeftoverBits) {
    EXPECT_EQ(DecodeBase64("PHN2Zz4="), "<svg>");
    EXPECT_EQ(DecodeBase64("PHN2\r\nZz4=\n=="), "<svg>");
    EXPECT_EQ(DecodeBase64("P"), "");
    EXPECT_EQ(DecodeBase64("+/+/"), "\xfb\xff\xbf");
    EXPECT_EQ(DecodeBase64("!!"), "");
}

// Leading blanks and a plus sign are allowed, and trailing text is ignored. A result that is not
// finite ("inf", "nan", or 1e999 overflowing) reads as 0.
TEST(SvgNumber, ReadsTheLeadingNumber) {
    static const struct {
        const char* text;
        double value;
    } kCases[] = {{"195", 195}, {".1)", 0.1}, {"-2.5e1x", -25}, {" +3", 3}, {"", 0},
                  {"px", 0},    {"inf", 0},   {"nan", 0},       {"1e999", 0}};
    for (const auto& c : kCases) EXPECT_DOUBLE_EQ(SvgNumber(c.text), c.value) << c.text;
}

// &amp; is replaced over and over until none is left, and only then are &lt;, &gt; and &quot;
// replaced. So "&amp;lt;" becomes "&lt;" and then "<", and "&&amp;amp;;" becomes "&&amp;;" and
// then "&&;". Numeric references, &apos; and a reference with no semicolon are kept as written.
TEST(ReplaceSvgReferences, AmpersandsUntilNoneIsLeftThenTheOthers) {
    static const struct {
        const char* in;
        const char* out;
    } kCases[] = {
        {"a &amp;amp; b", "a & b"},
        {"&amp;lt;", "<"},  // an escaped ampersand before lt; becomes a less-than sign
        {"&amp;amp;amp;", "&"},
        {"&lt;&gt;&quot;", "<>\""},
        {"&#37; &apos; &amp", "&#37; &apos; &amp"},
        {"&&amp;amp;;", "&&;"},
    };
    for (const auto& c : kCases) EXPECT_EQ(ReplaceSvgReferences(c.in), c.out) << c.in;
}

// Only the second image qualifies. The first is a remote link, the third has a width of 0, the
// fourth is PNG data, the fifth decodes to "<g>" with no "<svg", and the sixth tag is "imagex".
// Both href and xlink:href are read.
TEST(FindSvgImages, OnlyBase64SvgImagesWithASize) {
    const std::string svg =
        "<svg width=\"50\" height=\"50\">"
        "<image href=\"https://example.com/a.svg\" width=\"10\" height=\"10\"/>"
        "<image x=\"5\" y=\"6\" width=\"20\" height=\"10.5\" xlink:href=\"data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=\"/>"
        "<image width=\"0\" height=\"10\" href=\"data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=\"/>"
        "<image width=\"10\" height=\"10\" href=\"data:image/png;base64,PHN2Zz48L3N2Zz4=\"/>"
        "<image width=\"10\" height=\"10\" href=\"data:image/svg+xml;base64,PGc+\"/>"  // no <svg inside
        "<imagex href=\"data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=\" width=\"9\" height=\"9\"/>"
        "</svg>";
    std::vector<SvgImage> images = FindSvgImages(svg);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_DOUBLE_EQ(images[0].x, 5);
    EXPECT_DOUBLE_EQ(images[0].y, 6);
    EXPECT_DOUBLE_EQ(images[0].width, 20);
    EXPECT_DOUBLE_EQ(images[0].height, 10.5);
    // The decoded "<svg></svg>" gets the image's own width and height written into its root tag.
    EXPECT_EQ(images[0].document, "<svg width=\"20\" height=\"10.5\"></svg>");

    std::string many = "<svg>";
    for (int i = 0; i < 40; ++i)
        many += "<image width=\"1\" height=\"1\" href=\"data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=\"/>";
    // Forty qualifying images give exactly kMaxSvgImages results, so the list stops at the cap.
    EXPECT_EQ(FindSvgImages(many).size(), kMaxSvgImages);
}

TEST(FindSvgBadgeTexts, ABadgeCentredScaledAndStretched) {
    const std::string svg = ReadTestData("images/badge-flat.svg");
    std::vector<SvgBadgeText> texts = FindSvgBadgeTexts(svg);
    static const struct {
        const char* text;
        double x, y;
        const char* fill;
        double opacity;
    } kExpected[] = {
        {"build", 19.5, 15, "#010101", 0.3},
        {"build", 19.5, 14, "#fff", 1},
        {"a & b", 59.5, 15, "#010101", 0.3},
        {"a & b", 59.5, 14, "#fff", 1},  // no fill of its own: the document's group fill
    };
    // In the expected table each label appears twice. The first copy is one unit lower, in #010101
    // at opacity 0.3; the second is the label itself in #fff at opacity 1.
    ASSERT_EQ(texts.size(), 4u);
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto& e = kExpected[i];
        EXPECT_EQ(texts[i].text, e.text) << i;
        EXPECT_DOUBLE_EQ(texts[i].originX, e.x) << i;
        EXPECT_DOUBLE_EQ(texts[i].originY, e.y) << i;
        EXPECT_DOUBLE_EQ(texts[i].fontSize, 11) << i;
        EXPECT_DOUBLE_EQ(texts[i].stretchWidth, 33) << i;
        EXPECT_TRUE(texts[i].centred) << i;
        EXPECT_EQ(texts[i].fill, e.fill) << i;
        EXPECT_DOUBLE_EQ(texts[i].opacity, e.opacity) << i;
    }
}

TEST(FindSvgBadgeTexts, GroupsGiveScaleAndFill) {
    const std::string svg =
        "<svg font-size=\"20\"><g transform=\"scale(0.5)\"><g aria-hidden=\"true\" fill=\"#123\">"
        "<text x=\"10\" y=\"4\">in</text></g><text x=\"10\" y=\"4\">out</text></g>"
        "<text transform=\"rotate(9)\" x=\"2\">turned</text></svg>";
    // The scale(0.5) halves both the document font size of 20 (giving 10) and the x of 10 (giving
    // 5) for the two texts inside the scaled group.
    std::vector<SvgBadgeText> texts = FindSvgBadgeTexts(svg);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].fill, "#123") << "the open hidden group's fill";
    EXPECT_DOUBLE_EQ(texts[0].fontSize, 10);
    EXPECT_DOUBLE_EQ(texts[0].originX, 5);
    // The hidden group is closed; without a "<g fill=" the document's group fill is its first fill.
    EXPECT_EQ(texts[1].fill, "#123");
    EXPECT_DOUBLE_EQ(texts[1].fontSize, 10);
    // Without a textLength the stretch width stays 0.
    EXPECT_DOUBLE_EQ(texts[2].fontSize, 20) << "a transform that is not a scale counts as 1";
    EXPECT_DOUBLE_EQ(texts[2].stretchWidth, 0);
    EXPECT_FALSE(texts[2].centred);
}

TEST(FindSvgTexts, TspansGoToTheirOwnPass) {
    const std::string svg = ReadTestData("images/badge-tspan.svg");
    std::vector<SvgBadgeText> badges = FindSvgBadgeTexts(svg);
    ASSERT_EQ(badges.size(), 1u) << "tspans, a filter and an empty text are skipped";
    // The badge pass drops texts that contain tspans, texts under a filter and empty texts, but
    // keeps a text made only of blanks.
    EXPECT_EQ(badges[0].text, "   ") << "blanks are drawn";
    EXPECT_DOUBLE_EQ(badges[0].fontSize, 11);
    EXPECT_EQ(badges[0].fill, "#fff");
    EXPECT_FALSE(badges[0].centred);

    std::vector<SvgTspanText> tspans = FindSvgTspanTexts(svg);
    ASSERT_EQ(tspans.size(), 2u);
    EXPECT_EQ(tspans[0].text, "coverage");
    EXPECT_DOUBLE_EQ(tspans[0].x, 6);
    EXPECT_DOUBLE_EQ(tspans[0].y, 14);
    EXPECT_DOUBLE_EQ(tspans[0].fontSize, 11);
    EXPECT_EQ(tspans[0].fill, "#abc");
    EXPECT_DOUBLE_EQ(tspans[0].opacity, 0.5);
    // "&#37;" survives because ReplaceSvgReferences leaves numeric references as written.
    EXPECT_EQ(tspans[1].text, "97&#37; <ok>");
    // The tspan's x of 4 plus the open group's translate of 64 gives 68.
    EXPECT_DOUBLE_EQ(tspans[1].x, 68) << "shifted by the open translate group";
    EXPECT_DOUBLE_EQ(tspans[1].fontSize, 12);
    EXPECT_EQ(tspans[1].fill, "#fff");
    EXPECT_DOUBLE_EQ(tspans[1].opacity, 1);
}

TEST(FindSvgTexts, TheWalkStopsAtAnUnclosedTextAndIsCapped) {
    // A text with no "</text>" ends the walk, so even a text before it would not be returned.
    EXPECT_TRUE(FindSvgBadgeTexts("<svg><text x=\"1\">open").empty());
    EXPECT_TRUE(FindSvgTspanTexts("<svg><text><tspan>never closed</text>").empty());
    std::string many = "<svg>";
    // Each round adds one plain text and one tspan text, kMaxSvgTexts + 10 of each. Each finder
    // counts only its own kind and stops at the cap.
    for (size_t i = 0; i < kMaxSvgTexts + 10; ++i) many += "<text>t</text><text><tspan>s</tspan></text>";
    EXPECT_EQ(FindSvgBadgeTexts(many).size(), kMaxSvgTexts);
    EXPECT_EQ(FindSvgTspanTexts(many).size(), kMaxSvgTexts);
}

}  // namespace
