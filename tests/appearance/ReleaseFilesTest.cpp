// The files the release zip ships beside the plug-in: language files and the example theme.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TestSupport.h"
#include "appearance/Language.h"
#include "appearance/Theme.h"
#include "document/TextFile.h"

namespace {

std::string ShippedLanguage(const std::string& name) { return ReadTestData("../../release/Languages/" + name); }

}  // namespace

TEST(ReleaseFiles, GermanFileMatchesTheTemplate) {
    LanguageFile german, tmpl;
    ParseLanguageText(ShippedLanguage("de.lng"), german, false);
    const std::string templateText = ShippedLanguage("template.lng");
    ParseLanguageText(templateText, tmpl, false);
    EXPECT_EQ(german.code, L"de");
    EXPECT_EQ(german.language, L"Deutsch");
    EXPECT_TRUE(tmpl.strings.empty());  // every value is left empty for the translator
    EXPECT_GT(german.strings.size(), 40u);

    // Every key of the German file stands in the template, and the other way round.
    std::set<std::wstring> templateKeys;
    size_t pos = templateText.find("[strings]");
    ASSERT_NE(pos, std::string::npos);
    while ((pos = templateText.find('\n', pos)) != std::string::npos) {
        const size_t end = templateText.find('\n', ++pos);
        const std::string line = templateText.substr(pos, end == std::string::npos ? end : end - pos);
        if (!line.empty() && line[0] != ';' && line.back() == '=') {
            templateKeys.insert(UnescapeLngValue(Utf8ToWide(line.substr(0, line.size() - 1))));
        }
    }
    std::set<std::wstring> germanKeys;
    for (const auto& entry : german.strings) germanKeys.insert(entry.first);
    EXPECT_EQ(germanKeys, templateKeys);
    EXPECT_EQ(german.strings.at(L"Copy\tCtrl+C"), L"Kopieren\tStrg+C");
    EXPECT_EQ(german.strings.at(L" words"), L" W\x00F6rter");
}

TEST(ReleaseFiles, ExampleThemeIsAFullDarkScheme) {
    const auto schemes = ListSchemesIn(TestDataPath("../../release/Themes/"));
    ASSERT_EQ(schemes.size(), 1u);
    EXPECT_EQ(schemes[0]->name, L"Kestrana Dusk");
    EXPECT_TRUE(schemes[0]->dark);
    EXPECT_EQ(schemes[0]->background, 0x30221Du);
    for (int slot = 0; slot < kTokenSlotCount; ++slot) EXPECT_NE(schemes[0]->tokenColors[slot], kUnsetColor) << slot;
}
