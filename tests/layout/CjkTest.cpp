// Chinese, Japanese and Korean text and emoji, measured and drawn with real glyphs: set-up installs a CJK
// and an emoji font and links them behind every face the layout asks for, so their breaking is exercised
// with the widths a user's machine gives rather than with boxes.
#include <gtest/gtest.h>

#include <vector>

#include "LayoutFixtures.h"
#include "LayoutTestSupport.h"
#include "layout/BlockLayout.h"

namespace {

// The pixels of one text drawn black on white in a font of the layout.
std::vector<uint32_t> Draw(Layout& layout, int font, const std::wstring& text, int size) {
    Canvas canvas(size, size);
    HGDIOBJ previous = SelectObject(canvas.dc, layout.fonts[size_t(font)].font);
    SetTextColor(canvas.dc, RGB(0, 0, 0));
    SetBkMode(canvas.dc, TRANSPARENT);
    ExtTextOutW(canvas.dc, 2, 2, 0, nullptr, text.data(), UINT(text.size()), nullptr);
    GdiFlush();
    std::vector<uint32_t> out(canvas.bits, canvas.bits + size_t(size) * size_t(size));
    SelectObject(canvas.dc, previous);
    return out;
}

struct ScriptCase {
    const char* name;
    std::wstring a, b;  // two different characters of the script
};

const ScriptCase kScripts[] = {
    {"Chinese", L"\u4e2d", L"\u6587"},
    {"Japanese kana", L"\u3042", L"\u30ab"},
    {"Korean", L"\ud55c", L"\uae00"},
    // Emoji of the Basic Multilingual Plane: GDI under wine draws none above it, whatever the fonts.
    {"emoji", L"\u2705", L"\u2b50"},
};

// Two different characters that draw alike are the same missing-glyph box; a real glyph of these scripts
// is about as wide as the font is high.
TEST(Cjk, EveryFaceOfTheLayoutHasRealGlyphs) {
    LayoutFixture f;
    struct Face {
        const char* name;
        int face;
        bool bold;
    };
    const Face kFaces[] = {{"text", FaceIndex::Text, false}, {"bold text", FaceIndex::Text, true},
                           {"code", FaceIndex::Code, false}};
    for (const Face& face : kFaces) {
        const int font = f.layout.GetFont(face.face, 24, face.bold, false);
        for (const ScriptCase& script : kScripts) {
            SCOPED_TRACE(std::string(face.name) + ", " + script.name);
            EXPECT_TRUE(Draw(f.layout, font, script.a, 40) != Draw(f.layout, font, script.b, 40))
                << "the two characters draw as the same box";
            const int width = f.layout.MeasureText(font, script.a.data(), int(script.a.size()));
            EXPECT_GE(width, 16);
            EXPECT_LE(width, 36);
        }
    }
}

// A CJK line breaks between any two characters, so every line but the last is filled to within one
// character of the width.
TEST(Cjk, CjkTextBreaksBetweenAnyTwoCharacters) {
    for (const ScriptCase& script : kScripts) {
        if (script.a.size() != 1) continue;
        SCOPED_TRACE(script.name);
        LayoutFixture f;
        std::wstring text;
        for (int i = 0; i < 30; ++i) text += i % 2 ? script.a : script.b;
        const int font = f.layout.GetFont(FaceIndex::Text, 20, false, false);
        const int glyph = f.layout.MeasureText(font, script.a.data(), 1);
        constexpr int kWidth = 200;
        f.Lay({TextSpanOf(text)}, kWidth);
        f.ExpectSoundGeometry(kWidth);
        ASSERT_GE(f.layout.lines.size(), 2u);
        for (size_t i = 0; i + 1 < f.layout.lines.size(); ++i) {
            const LayoutLine& line = f.layout.lines[i];
            EXPECT_LE(line.right - line.left, kWidth);
            EXPECT_GT(line.right - line.left, kWidth - 2 * glyph) << "line " << i;
        }
    }
}

// A word of emoji beyond the Basic Multilingual Plane is cut between characters, never between the two
// halves of one.
TEST(Cjk, AWordOfEmojiIsCutBetweenCharacters) {
    LayoutFixture f;
    std::wstring text;
    for (int i = 0; i < 40; ++i) text += i % 2 ? L"\U0001F600" : L"\U0001F680";
    constexpr int kWidth = 150;
    f.Lay({TextSpanOf(text)}, kWidth);
    f.ExpectSoundGeometry(kWidth);
    ASSERT_GE(f.layout.lines.size(), 3u);
    for (const LayoutLine& line : f.layout.lines) {
        for (const ::Run* run : f.LineRuns(line)) {
            EXPECT_EQ(run->textStart % 2, 0);
            EXPECT_EQ(run->textLength % 2, 0);
        }
        EXPECT_LE(line.right - line.left, kWidth);
    }
}

}  // namespace
