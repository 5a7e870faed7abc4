#include "document/Entities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::wstring kPairMax{wchar_t(0xDBFF), wchar_t(0xDFFF)};
const std::wstring kFffd(1, wchar_t(0xFFFD));

TEST(Entities, DecodeEntities) {
    static const struct {
        const wchar_t* input;
        std::wstring expected;
    } kCases[] = {
        {L"&amp;", L"&"},
        {L"&AMP;", L"&AMP;"},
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
        {L"&nbhy;&hyphen;", std::wstring(1, wchar_t(0x2011)) + L"&hyphen;"},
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
    std::wstring out = L"x";
    EXPECT_TRUE(LookupEntity(L"copy", out));
    EXPECT_FALSE(LookupEntity(L"", out));
    EXPECT_FALSE(LookupEntity(L"#", out));
    EXPECT_FALSE(LookupEntity(L"aelig", out));  // an HTML5 name outside the table
    EXPECT_EQ(out, (std::wstring{L'x', wchar_t(0xA9)}));
}

TEST(Entities, UnescapeMarkdown) {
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
    std::wstring amps(1 << 22, L'&');
    EXPECT_EQ(DecodeEntities(amps), amps);
    EXPECT_EQ(UnescapeMarkdown(amps), amps);
    std::wstring nul(3, L'\0');
    EXPECT_EQ(DecodeEntities(L"&" + nul + L";"), L"&" + nul + L";");
}

}  // namespace
