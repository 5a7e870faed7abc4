/*
 * Checks the ASCII classification predicates and case folding against their plain definitions for
 * every unit below 0x400, and checks the prefix matchers StartsWithAt and StartsWithFoldedAt at
 * and past the end of the text.
 */
#include "document/TextClass.h"

#include <gtest/gtest.h>

namespace {

// The table against the plain definitions, for every ASCII unit and the first units beyond.
TEST(TextClass, TableMatchesTheDefinitions) {
    // Units from 128 up must fall in no class, and FoldAscii must return them unchanged.
    for (uint32_t u = 0; u < 0x400; ++u) {
        const wchar_t c = static_cast<wchar_t>(u);
        const bool ascii = u < 128;
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        const bool digit = u >= '0' && u <= '9';
        EXPECT_EQ(IsAsciiSpace(c), u == ' ' || (u >= 9 && u <= 13)) << u;
        EXPECT_EQ(IsAsciiPunctuation(c), ascii && u > ' ' && u < 127 && !letter && !digit) << u;
        EXPECT_EQ(IsAsciiLetter(c), letter) << u;
        EXPECT_EQ(IsAsciiDigit(c), digit) << u;
        EXPECT_EQ(IsAsciiAlnum(c), letter || digit) << u;
        EXPECT_EQ(IsAsciiHexDigit(c), digit || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')) << u;
        EXPECT_EQ(IsAsciiWordUnit(c), letter || digit || u == '_') << u;
        EXPECT_EQ(FoldAscii(c), u >= 'A' && u <= 'Z' ? static_cast<wchar_t>(u + 32) : c) << u;
    }
}

TEST(TextClass, StartsWithAt) {
    const std::wstring text = L"abc";
    EXPECT_TRUE(StartsWithAt(text, 0, L"ab"));
    EXPECT_TRUE(StartsWithAt(text, 1, L"bc"));
    // A position equal to the text's length matches an empty prefix, while a position past it
    // fails even for an empty prefix; matching is case-sensitive unless folded.
    EXPECT_TRUE(StartsWithAt(text, 3, L""));
    EXPECT_FALSE(StartsWithAt(text, 2, L"cd"));  // runs past the end
    EXPECT_FALSE(StartsWithAt(text, 4, L""));
    EXPECT_FALSE(StartsWithAt(text, 0, L"aB"));
    EXPECT_TRUE(StartsWithFoldedAt(L"xAB", 1, L"ab"));
    EXPECT_FALSE(StartsWithFoldedAt(L"xAB", 4, L""));
}

}  // namespace
