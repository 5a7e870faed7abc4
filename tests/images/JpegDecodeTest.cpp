#include "images/JpegDecode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "images/ImageFixtures.h"
#include "images/ImageHeader.h"
#include "images/JpegFixtures.h"

namespace {

// Files are made and read back by the tools of the field: libjpeg's cjpeg and djpeg, and ImageMagick.
bool HaveTools() {
    return std::system("command -v cjpeg >/dev/null && command -v djpeg >/dev/null && test -x /usr/bin/convert") == 0;
}

std::string TempPath(const char* name) {
    return (::testing::TempDir().empty() ? std::string("/tmp/") : ::testing::TempDir()) + "jpegdecode-" +
           std::to_string(getpid()) + "-" + name;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A w x h picture of smooth gradients and hard edges, as a binary PPM (or PGM when grey).
std::string Pattern(uint32_t w, uint32_t h, bool grey) {
    std::string out = (grey ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool square = ((x / 13) + (y / 11)) % 2 == 0;
            const uint8_t r = uint8_t(x * 255 / w), g = uint8_t(y * 255 / h), b = square ? 230 : 20;
            if (grey)
                out += char((r + g + b) / 3);
            else
                out += {char(r), char(g), char(b)};
        }
    return out;
}

struct Raster {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

// Reads the PPM (P6) or PGM (P5) that djpeg or ImageMagick writes.
Raster ReadPnm(const std::string& bytes) {
    Raster r;
    std::istringstream in(bytes);
    std::string magic;
    int max = 0;
    in >> magic >> r.w >> r.h >> max;
    in.get();
    const bool grey = magic == "P5";
    for (size_t i = 0; i < size_t(r.w) * r.h; ++i) {
        const int v0 = in.get();
        if (grey) {
            r.rgb.insert(r.rgb.end(), 3, uint8_t(v0));
        } else {
            const int v1 = in.get(), v2 = in.get();
            r.rgb.insert(r.rgb.end(), {uint8_t(v0), uint8_t(v1), uint8_t(v2)});
        }
    }
    return r;
}

// Runs a shell command over the input file, giving what it writes to the output file.
std::string RunTool(const std::string& command, const std::string& input) {
    const std::string in = TempPath("in"), out = TempPath("out");
    WriteAll(in, input);
    const std::string line = command + " < " + in + " > " + out + " 2>/dev/null";
    const int rc = std::system(line.c_str());
    std::string result = rc == 0 ? ReadAll(out) : std::string();
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

struct Difference {
    double mean = 0;
    int max = 0;
};

// How far our pixels lie from the reference, over the channels of every pixel.
Difference Compare(const DecodedJpeg& ours, const Raster& reference) {
    Difference d;
    const size_t n = size_t(reference.w) * reference.h;
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            const int mine = ours.pixels[i * 4 + 2 - c];  // B, G, R against R, G, B
            const int diff = std::abs(mine - int(reference.rgb[i * 3 + c]));
            sum += diff;
            d.max = std::max(d.max, diff);
        }
    d.mean = sum / double(n * 3);
    return d;
}

// How far our luminance lies from the reference's, on average.
double LumaDifference(const DecodedJpeg& ours, const Raster& reference) {
    const size_t n = size_t(reference.w) * reference.h;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* o = &ours.pixels[i * 4];
        const uint8_t* r = &reference.rgb[i * 3];
        sum += std::abs((77 * o[2] + 150 * o[1] + 29 * o[0]) / 256.0 - (77 * r[0] + 150 * r[1] + 29 * r[2]) / 256.0);
    }
    return sum / double(n);
}

bool Decode(const std::string& jpeg, uint64_t maxStored, DecodedJpeg& out) {
    return DecodeJpeg(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), maxStored, out);
}

TEST(DecodeJpeg, MatchesLibjpegAtEachReductionForEachKindOfFile) {
    if (!HaveTools()) GTEST_SKIP() << "cjpeg, djpeg or ImageMagick missing";
    constexpr uint32_t kW = 83, kH = 61;  // not a whole number of MCUs either way
    const std::string colour = Pattern(kW, kH, false), grey = Pattern(kW, kH, true);
    // A sequential file of one scan a component, none interleaved.
    const std::string script = TempPath("scans");
    WriteAll(script, "0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n");
    const struct {
        const char* what;
        bool grey;
        std::string options;
    } kFiles[] = {
        {"grey baseline", true, "-baseline"},
        {"grey progressive", true, "-progressive"},
        {"colour 4:2:0 baseline", false, "-sample 2x2"},
        {"colour 4:2:0 progressive", false, "-progressive -sample 2x2"},
        {"colour 4:2:2 progressive with restarts", false, "-progressive -sample 2x1 -restart 3B"},
        {"colour 4:4:4 baseline with restarts", false, "-sample 1x1 -restart 1"},
        {"colour 4:4:0 optimised", false, "-sample 1x2 -optimize"},
        {"colour as RGB", false, "-rgb -progressive"},
        {"colour of a scan a component", false, "-sample 2x2 -scans " + script},
    };
    for (const auto& file : kFiles) {
        const std::string jpeg = RunTool("cjpeg -quality 90 " + file.options, file.grey ? grey : colour);
        ASSERT_FALSE(jpeg.empty()) << file.what;
        for (uint32_t reduction : {1u, 2u, 4u, 8u}) {
            SCOPED_TRACE(std::string(file.what) + " at 1/" + std::to_string(reduction));
            const uint32_t rw = (kW + reduction - 1) / reduction, rh = (kH + reduction - 1) / reduction;
            // The budget of the result is what makes the decoder reduce such a small picture.
            DecodedJpeg ours;
            ASSERT_TRUE(Decode(jpeg, uint64_t(rw) * rh * 4, ours));
            EXPECT_EQ(ours.plan.reduction, reduction);
            ASSERT_EQ(ours.plan.storedWidth, rw);
            ASSERT_EQ(ours.plan.storedHeight, rh);
            const Raster reference =
                ReadPnm(RunTool("djpeg -dct float -nosmooth -scale 1/" + std::to_string(reduction), jpeg));
            ASSERT_EQ(reference.w, rw);
            ASSERT_EQ(reference.h, rh);
            const Difference d = Compare(ours, reference);
            // Reduced, djpeg averages the whole transform, this decoder transforms only the coefficients it
            // keeps: hard edges differ by some steps.
            EXPECT_LT(d.mean, reduction == 1 ? 0.5 : 5.0);
            EXPECT_LE(d.max, reduction == 1 ? 2 : 48);
        }
    }
}

TEST(DecodeJpeg, CmykFilesMatchImageMagick) {
    if (!HaveTools()) GTEST_SKIP() << "cjpeg, djpeg or ImageMagick missing";
    const std::string ppm = Pattern(64, 40, false);
    for (const char* options : {"", "-interlace JPEG"}) {
        SCOPED_TRACE(options);
        const std::string jpeg = RunTool(std::string("/usr/bin/convert ppm:- -colorspace CMYK ") + options + " jpeg:-", ppm);
        ASSERT_FALSE(jpeg.empty());
        DecodedJpeg ours;
        ASSERT_TRUE(Decode(jpeg, UINT64_MAX, ours));
        EXPECT_EQ(ours.plan.components, 4u);
        const Raster reference = ReadPnm(RunTool("/usr/bin/convert jpeg:- -colorspace sRGB ppm:-", jpeg));
        ASSERT_EQ(reference.w, 64u);
        const Difference d = Compare(ours, reference);
        EXPECT_LT(d.mean, 3.0);
        EXPECT_LE(d.max, 40);
    }
}

TEST(DecodeJpeg, LargeFramesDecodeReducedAndSkipScansOfDroppedCoefficients) {
    if (!HaveTools()) GTEST_SKIP() << "cjpeg, djpeg or ImageMagick missing";
    // 16000 x 1000: decoded at an eighth, 2000 x 125; its AC scans carry nothing such a decode keeps.
    const std::string wide = RunTool("cjpeg -progressive -quality 80", Pattern(16000, 1000, false));
    JpegPlan plan;
    ASSERT_TRUE(PlanJpeg(reinterpret_cast<const uint8_t*>(wide.data()), wide.size(), UINT64_MAX, plan));
    EXPECT_EQ(plan.reduction, 8u);
    EXPECT_EQ(plan.storedWidth, 2000u);
    EXPECT_EQ(plan.storedHeight, 125u);
    EXPECT_EQ(plan.scans, 10u);
    // Only the two DC scans are visited, each over the MCUs' six blocks.
    EXPECT_EQ(plan.blockVisits, 2u * 1000 * 63 * 6);
    DecodedJpeg ours;
    ASSERT_TRUE(Decode(wide, UINT64_MAX, ours));
    // Its colour comes at a sixteenth, libjpeg's at an eighth: the light of each pixel is the same.
    const Raster reference = ReadPnm(RunTool("djpeg -dct float -nosmooth -scale 1/8", wide));
    EXPECT_LT(LumaDifference(ours, reference), 1.0);
}

TEST(DecodeJpeg, DamagedAndForeignFilesFailOrShowWhatTheyHold) {
    if (!HaveTools()) GTEST_SKIP() << "cjpeg, djpeg or ImageMagick missing";
    const std::string good = RunTool("cjpeg -progressive", Pattern(40, 30, false));
    DecodedJpeg out;
    // Cut anywhere after the first scan began, a file still shows; its missing part is grey.
    for (size_t cut = good.size() / 2; cut < good.size(); cut += good.size() / 7) {
        EXPECT_TRUE(Decode(good.substr(0, cut), UINT64_MAX, out)) << cut;
        EXPECT_EQ(out.pixels.size(), 40u * 30 * 4);
    }
    // Stray bytes between two segments are stepped over to the next marker, as libjpeg does.
    DecodedJpeg clean;
    ASSERT_TRUE(Decode(good, UINT64_MAX, clean));
    std::string stray = good;
    stray.insert(4 + ((uint8_t(good[4]) << 8) | uint8_t(good[5])), std::string(2, '\0'));  // after APP0
    ASSERT_TRUE(Decode(stray, UINT64_MAX, out));
    EXPECT_EQ(out.pixels, clean.pixels);
    static const struct {
        const char* what;
        std::string bytes;
    } kFails[] = {
        {"nothing", ""},
        {"only the start of image", std::string("\xFF\xD8", 2)},
        {"a frame without scans", good.substr(0, good.find(std::string("\xFF\xDA", 2)))},
        {"arithmetic coding", [&] {
             std::string s = good;
             s[s.find(std::string("\xFF\xC2", 2)) + 1] = char(0xCA);
             return s;
         }()},
        {"12-bit samples", [&] {
             std::string s = good;
             s[s.find(std::string("\xFF\xC2", 2)) + 4] = 12;
             return s;
         }()},
        {"a header-only stand-in", fixtures::Jpeg(100, 100)},
    };
    for (const auto& c : kFails) EXPECT_FALSE(Decode(c.bytes, UINT64_MAX, out)) << c.what;
    // Flipped bytes everywhere after the headers still end in a picture of the frame's size or a refusal.
    std::string flipped = good;
    for (size_t i = flipped.find(std::string("\xFF\xDA", 2)) + 20; i < flipped.size(); i += 5) flipped[i] ^= 0x5A;
    if (Decode(flipped, UINT64_MAX, out)) EXPECT_EQ(out.pixels.size(), 40u * 30 * 4);
}

TEST(DecodeJpeg, FlatFixturesShowTheirHalvesInEveryForm) {
    using fixtures::JpegColour;
    static const struct {
        JpegColour colour;
        uint8_t left[3], right[3];  // B, G, R
    } kForms[] = {
        {JpegColour::Grey, {50, 50, 50}, {200, 200, 200}},
        {JpegColour::YCbCr, {0, 0, 255}, {255, 0, 0}},
        {JpegColour::Cmyk, {0, 0, 255}, {255, 0, 0}},
    };
    for (const auto& form : kForms)
        for (bool progressive : {false, true}) {
            SCOPED_TRACE(std::to_string(int(form.colour)) + (progressive ? " progressive" : " baseline"));
            DecodedJpeg out;
            ASSERT_TRUE(Decode(fixtures::FlatJpeg(100, 40, form.colour, progressive), UINT64_MAX, out));
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(out.pixels[(20 * 100 + 10) * 4 + c], form.left[c], 3);
                EXPECT_NEAR(out.pixels[(20 * 100 + 90) * 4 + c], form.right[c], 3);
            }
        }
}

TEST(DecodeJpeg, TheBudgetOfTheResultReducesFurtherOrRefuses) {
    if (!HaveTools()) GTEST_SKIP() << "cjpeg, djpeg or ImageMagick missing";
    const std::string jpeg = RunTool("cjpeg", Pattern(80, 80, false));
    DecodedJpeg out;
    ASSERT_TRUE(Decode(jpeg, 80 * 80 * 4, out));
    EXPECT_EQ(out.plan.reduction, 1u);
    ASSERT_TRUE(Decode(jpeg, 80 * 80 * 4 - 1, out));
    EXPECT_EQ(out.plan.reduction, 2u);
    ASSERT_TRUE(Decode(jpeg, 10 * 10 * 4, out));
    EXPECT_EQ(out.plan.reduction, 8u);
    EXPECT_FALSE(Decode(jpeg, 10 * 10 * 4 - 1, out));
}

}  // namespace
