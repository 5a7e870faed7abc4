/*
 * Tests DecodeEntities, LookupEntity and UnescapeMarkdown against tables of inputs. The cases
 * cover named and numeric references, the limits of a numeric reference, names that must match
 * exactly and end in ";", backslash escapes, and long runs of "&" that must pass through
 * unchanged.
 */
#include "document/Entities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The surrogate pair that &#x10FFFF; decodes to, the highest value the cases accept.
const std::wstring kPairMax{wchar_t(0xDBFF), wchar_t(0xDFFF)};
// The unit that too-large, zero and surrogate code points decode to.
const std::wstring kFffd(1, wchar_t(0xFFFD));

TEST(Entities, DecodeEntities) {
    // A reference with seven decimal digits still decodes (to kFffd when it is too large), while
    // eight digits, leading zeros included, leave the reference as written; "&#x;" and "&#;" with
    // no digits are kept too.
    static const struct {
        const wchar_t* input;
        std::wstring expected;
    } kCases[] = {
        {L"&amp;", L"&"},
        {L"&AMP;&Amp;&aMP;", L"&&Amp;&aMP;"},  // names are case-sensitive, and some come in capitals too
        {L"&Auml;", std::wstring(1, wchar_t(0xC4))},
        {L"&#65;&#x41;&#X41;", L"AAA"},
        {L"&#x;&#;", L"&#x;&#;"},
        {L"&#1234567;", kFffd},
        {L"&#12345678;", L"&#12345678;"},
        {L"&#x10FFFF;", kPairMax},
        {L"&#x0010FFFF;", L"&#x0010FFFF;"},
        {L"&#00000065;", L"&#00000065;"},
        {L"&#0;&#xD800;", kFffd + kFffd},
        {L"&#x1f600;", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
        {L"&nbhy;&hyphen;&dash;&hyphenx;",
         std::wstring{wchar_t(0x2011), wchar_t(0x2010), wchar_t(0x2010)} + L"&hyphenx;"},
        // Every name of HTML5's list: some give two characters, some one beyond the basic plane.
        {L"&aelig;&AElig;&DifferentialD;&HilbertSpace;",
         std::wstring{wchar_t(0xE6), wchar_t(0xC6), wchar_t(0x2146), wchar_t(0x210B)}},
        {L"&ngE;&fjlig;&ThickSpace;",
         std::wstring{wchar_t(0x2267), wchar_t(0x338), L'f', L'j', wchar_t(0x205F), wchar_t(0x200A)}},
        {L"&bopf;&Zopf;", std::wstring{wchar_t(0xD835), wchar_t(0xDD53), wchar_t(0x2124)}},
        {L"&CounterClockwiseContourIntegral;&ClockwiseContourIntegral;",
         std::wstring{wchar_t(0x2233), wchar_t(0x2232)}},
        // Names are whole and case-sensitive, and need their ";".
        {L"&NGE;&ngEx;&ng;&AElig &Aacut;&zwnjz;", L"&NGE;&ngEx;&ng;&AElig &Aacut;&zwnjz;"},
        {L"&amp", L"&amp"},
        {L"&&amp;", L"&&"},
        {L"&#12a;", L"&#12a;"},
        {L"a&b c;", L"a&b c;"},
        {L"&check;&cross;&star;&starf;&Hat;&vert;&verbar;",
         std::wstring{wchar_t(0x2713), wchar_t(0x2717), wchar_t(0x2606), wchar_t(0x2605), L'^', L'|', L'|'}},
        {L"&Tab;&NewLine;&tilde;&circ;", std::wstring{L'\t', L'\n', wchar_t(0x2DC), wchar_t(0x2C6)}},
        // The ";" 34 units after the "&" is too far; the reference after it still decodes.
        {L"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa; &lt;", L"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa; <"},
        {L"", L""},
    };
    for (const auto& c : kCases) EXPECT_EQ(DecodeEntities(c.input), c.expected) << c.input;
}

TEST(Entities, LookupEntityAppendsOnlyOnSuccess) {
    // out starts with one unit so the test can see that failed lookups append nothing: at the end
    // it holds only that unit and the one the "copy" lookup added.
    std::wstring out = L"x";
    EXPECT_TRUE(LookupEntity(L"copy", out));
    EXPECT_FALSE(LookupEntity(L"", out));
    EXPECT_FALSE(LookupEntity(L"#", out));
    EXPECT_FALSE(LookupEntity(L"madeup", out));
    EXPECT_FALSE(LookupEntity(L"\x00E6lig", out));  // a name with a character beyond ASCII
    EXPECT_EQ(out, (std::wstring{L'x', wchar_t(0xA9)}));
}

TEST(Entities, UnescapeMarkdown) {
    // A backslash is removed only before a character it can escape ("*", "\\"); before "a" or at
    // the end it stays, and an escaped "&" is left undecoded while plain references decode.
    static const struct {
        const wchar_t* input;
        const wchar_t* expected;
    } kCases[] = {
        {L"\\*", L"*"},          {L"\\a", L"\\a"},   {L"\\&amp;", L"&amp;"}, {L"\\\\", L"\\"},
        {L"a&quot;b", L"a\"b"},  {L"\\", L"\\"},     {L"\\\\&lt;", L"\\<"},  {L"plain", L"plain"},
    };
    for (const auto& c : kCases) EXPECT_EQ(UnescapeMarkdown(c.input), c.expected) << c.input;
}

TEST(Entities, LongRunsOfAmpersands) {
    // 1 << 22 is 4,194,304 ampersands, none of which starts a reference, so both functions must
    // return the text unchanged.
    std::wstring amps(1 << 22, L'&');
    EXPECT_EQ(DecodeEntities(amps), amps);
    EXPECT_EQ(UnescapeMarkdown(amps), amps);
    // NUL units between "&" and ";" form no name, so the text is kept.
    std::wstring nul(3, L'\0');
    EXPECT_EQ(DecodeEntities(L"&" + nul + L";"), L"&" + nul + L";");
}

}  // namespace
