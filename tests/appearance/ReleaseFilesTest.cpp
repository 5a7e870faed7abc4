// The files the release zip ships beside the plug-in: language files and the example theme. The language
// files are checked against the texts the code itself localises, read from its sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "appearance/Language.h"
#include "appearance/Theme.h"
#include "document/TextFile.h"

namespace {

std::string ShippedLanguage(const std::string& name) { return ReadTestData("../../release/Languages/" + name); }

// The keys of the template's strings section: its lines that end in '=' with nothing after it (the
// parsed file keeps no empty values).
std::set<std::wstring> TemplateKeys(const std::string& text) {
    std::set<std::wstring> keys;
    size_t pos = text.find("[strings]");
    if (pos == std::string::npos) return keys;
    while ((pos = text.find('\n', pos)) != std::string::npos) {
        const size_t end = text.find('\n', ++pos);
        const std::string line = text.substr(pos, end == std::string::npos ? end : end - pos);
        if (!line.empty() && line[0] != ';' && line.back() == '=')
            keys.insert(UnescapeLngValue(Utf8ToWide(line.substr(0, line.size() - 1))));
    }
    return keys;
}

// One Localize call of the sources: its German and English texts and where it stands.
struct LocalizedPair {
    std::wstring german;
    std::wstring english;
    std::string where;
};

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void SkipBlanks(const std::string& code, size_t& pos) {
    while (pos < code.size() && (code[pos] == ' ' || code[pos] == '\t' || code[pos] == '\n' || code[pos] == '\r'))
        ++pos;
}

// Reads one wide string literal, or several side by side (which the compiler joins), at pos: UTF-8
// characters and the escapes the sources use. False when no literal stands there.
bool ReadWideLiterals(const std::string& code, size_t& pos, std::wstring& text) {
    SkipBlanks(code, pos);
    if (code.compare(pos, 2, "L\"") != 0) return false;
    while (code.compare(pos, 2, "L\"") == 0) {
        pos += 2;
        std::string utf8;
        while (pos < code.size() && code[pos] != '"') {
            if (code[pos] != '\\') {
                utf8 += code[pos++];
                continue;
            }
            const char e = code[++pos];
            ++pos;
            if (e == 'x' || e == 'u') {
                // \x takes every hex digit that follows; \u exactly four.
                unsigned value = 0;
                for (int n = 0; pos < code.size() && IsHexDigit(code[pos]) && (e == 'x' || n < 4); ++n)
                    value = value * 16 + unsigned(std::stoi(std::string(1, code[pos++]), nullptr, 16));
                text += Utf8ToWide(utf8);
                utf8.clear();
                text += wchar_t(value);
                continue;
            }
            utf8 += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        }
        text += Utf8ToWide(utf8);
        if (pos >= code.size()) return false;
        ++pos;  // the closing quote
        SkipBlanks(code, pos);
    }
    return true;
}

// Every Localize call in the sources under root. A call whose texts are not literals is reported in
// problems, as no file could be checked against it.
std::vector<LocalizedPair> LocalizedPairs(const std::filesystem::path& root, std::vector<std::string>& problems) {
    std::vector<LocalizedPair> pairs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t at = code.find("Localize("); at != std::string::npos; at = code.find("Localize(", at + 1)) {
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_')) continue;
            size_t pos = at + 9;
            SkipBlanks(code, pos);
            if (code.compare(pos, 5, "const") == 0) continue;  // the declaration and the definition
            const std::string where = entry.path().filename().string() + ":" +
                                      std::to_string(1 + std::count(code.begin(), code.begin() + at, '\n'));
            LocalizedPair pair;
            pair.where = where;
            bool read = ReadWideLiterals(code, pos, pair.german) && code[pos++] == ',' &&
                        ReadWideLiterals(code, pos, pair.english) && code[pos] == ')';
            if (read)
                pairs.push_back(std::move(pair));
            else
                problems.push_back(where);
        }
    }
    return pairs;
}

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
    const std::set<std::wstring> templateKeys = TemplateKeys(templateText);
    ASSERT_FALSE(templateKeys.empty());
    std::set<std::wstring> germanKeys;
    for (const auto& entry : german.strings) germanKeys.insert(entry.first);
    EXPECT_EQ(germanKeys, templateKeys);
    EXPECT_EQ(german.strings.at(L"Copy\tCtrl+C"), L"Kopieren\tStrg+C");
    EXPECT_EQ(german.strings.at(L" words"), L" W\x00F6rter");
}

// The link warning's two texts were in neither file, and the German file gave other wording than the
// system's own German texts, which it then replaced for every German user.
TEST(ReleaseFiles, LanguageFilesHoldEveryTextTheCodeLocalises) {
    std::vector<std::string> problems;
    const std::vector<LocalizedPair> pairs = LocalizedPairs(TestDataPathUtf8("../../src"), problems);
    for (const std::string& where : problems) ADD_FAILURE() << where << ": a Localize call without literal texts";
    ASSERT_GT(pairs.size(), 40u);

    std::map<std::wstring, std::wstring> germanOf;  // the built-in German text of each English text
    for (const LocalizedPair& pair : pairs) {
        const auto known = germanOf.emplace(pair.english, pair.german);
        EXPECT_EQ(known.first->second, pair.german)
            << pair.where << ": one English text with two German ones, which no language file can tell apart";
    }
    EXPECT_EQ(germanOf.count(L"This link opens a file that may start a program, or an address that is not a web page:"),
              1u);

    LanguageFile german;
    ParseLanguageText(ShippedLanguage("de.lng"), german, false);
    const std::set<std::wstring> templateKeys = TemplateKeys(ShippedLanguage("template.lng"));
    for (const auto& text : germanOf) {
        EXPECT_EQ(templateKeys.count(text.first), 1u) << "the template lacks \"" << WideToUtf8(text.first) << "\"";
        const auto translated = german.strings.find(text.first);
        if (translated == german.strings.end()) {
            ADD_FAILURE() << "de.lng lacks \"" << WideToUtf8(text.first) << "\"";
        } else {
            EXPECT_EQ(WideToUtf8(translated->second), WideToUtf8(text.second))
                << "de.lng does not give the built-in German text of \"" << WideToUtf8(text.first) << "\"";
        }
    }
    for (const std::wstring& key : templateKeys)
        EXPECT_EQ(germanOf.count(key), 1u) << "the template lists \"" << WideToUtf8(key) << "\", which nothing shows";
    EXPECT_EQ(german.strings.size(), germanOf.size());
}

TEST(ReleaseFiles, ExampleThemeIsAFullDarkScheme) {
    const auto schemes = ListSchemesIn(TestDataPath("../../release/Themes/"));
    ASSERT_EQ(schemes.size(), 1u);
    EXPECT_EQ(schemes[0].name, L"Kestrana Dusk");
    EXPECT_TRUE(schemes[0].dark);
    const auto scheme = LoadScheme(schemes[0].path);
    ASSERT_TRUE(scheme);
    EXPECT_EQ(scheme->background, 0x30221Du);
    for (int slot = 0; slot < kTokenSlotCount; ++slot) EXPECT_NE(scheme->tokenColors[slot], kUnsetColor) << slot;
}
