/*
 * Tests the language layer: parsing .lng text into a code, a display name and a key-to-translation
 * table; listing a plug-in's Languages folder; choosing a language by code or stem; the language
 * menu model and its commands; and deriving the host's language from its file name and ini path.
 * Tests that change shared state (languageList, languageSetting, the published table) first build
 * a RestoreLanguage. Its destructor runs after the test's own locals are gone, clears the list and
 * the setting, and publishes an empty table under languageMutex.
 */
#include "appearance/Language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "TestSupport.h"
#include "document/TextFile.h"

namespace {

namespace fs = std::filesystem;

// A plug-in folder of its own for one test: <name>/Kestrana.wlx64 (never made) and <name>/Languages/.
struct PluginFolder {
    std::string folder;
    // The prefix keeps each test's folder apart under the working directory, and any leftover from
    // an earlier run is removed before Languages is made.
    explicit PluginFolder(const std::string& name) : folder("language-test-" + name) {
        fs::remove_all(folder);
        fs::create_directories(folder + "/Languages");
    }
    ~PluginFolder() { fs::remove_all(folder); }
    void Write(const std::string& fileName, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any listing reads it.
        std::ofstream(folder + "/Languages/" + fileName, std::ios::binary) << bytes;
    }
    // Only the folder and base name of this path are used; the test never creates the file.
    std::wstring ModulePath() const { return Utf8ToWide(folder) + L"/Kestrana.wlx64"; }
};

// Lists the folder as the plug-in does, after the process's own first loading has run.
void Enumerate(const PluginFolder& plugin) {
    EnsureLanguageLoaded();
    EnumerateLanguageFilesFor(plugin.ModulePath());
}

// Takes languageMutex around SelectLanguage, the same lock held when RestoreLanguage publishes a
// table.
void Select(const std::wstring& value) {
    std::lock_guard<std::mutex> lock(languageMutex);
    SelectLanguage(value);
}

// Puts the built-in English texts back and forgets the listed files.
struct RestoreLanguage {
    ~RestoreLanguage() {
        languageList.clear();
        languageSetting.clear();
        std::lock_guard<std::mutex> lock(languageMutex);
        PublishStringTable(std::make_unique<StringTable>(), false);
    }
};

LanguageFile Parse(const std::string& text, bool headerOnly = false) {
    LanguageFile file;
    ParseLanguageText(text, file, headerOnly);
    return file;
}

}  // namespace

// n, r and t become control characters and s becomes a blank. Any other escaped character stands
// for itself, and a trailing lone backslash is kept.
TEST(Language, UnescapesValues) {
    const struct {
        const wchar_t* input;
        const wchar_t* expected;
    } kCases[] = {
        {L"a\\nb\\rc\\td\\se", L"a\nb\rc\td e"},
        {L"\\\\", L"\\"},
        {L"a\\=b", L"a=b"},
        {L"\\x\\\"", L"x\""},
        {L"end\\", L"end\\"},
        {L"", L""},
    };
    for (const auto& c : kCases) EXPECT_EQ(UnescapeLngValue(c.input), c.expected) << WideToUtf8(c.input);
}

// The byte-order mark is skipped, lines outside a known section are dropped, and section names
// match in any case even with text after the bracket. The code is lowered. Keys and values keep
// their blanks and are unescaped, the first unescaped = splits the line, a later duplicate wins,
// and empty values, lines without = and ; comments are skipped. A \r is stripped only before \n,
// so Tail keeps its final \r.
TEST(Language, ReadsInfoAndStrings) {
    const LanguageFile file = Parse(
        "\xEF\xBB\xBF; comment\r\n"
        "before=ignored\r\n"
        "[Info] extra\r\n"
        "Code=FR\r\n"
        "language=Fran\xC3\xA7"
        "ais\r\n"
        "[other]\n"
        "Output=not a string\n"
        "[STRINGS]\n"
        "Copy\\tCtrl+C=Copier\\tCtrl+C\n"
        "a\\=b=c\n"
        "x=\n"
        "no separator\n"
        "\n"
        ";Output=commented\n"
        "Output=Sortie\n"
        "Output=Sortie 2\n"
        "\\slines=\\slignes\n"
        " Output = blanks \n"
        "Tail=cr\r");
    EXPECT_EQ(file.code, L"fr");
    EXPECT_EQ(file.language,
              L"Fran\x00E7"
              L"ais");
    const StringTable expected = {
        {L"Copy\tCtrl+C", L"Copier\tCtrl+C"}, {L"a=b", L"c"},     {L"Output", L"Sortie 2"}, {L" lines", L" lignes"},
        {L" Output ", L" blanks "},           {L"Tail", L"cr\r"},
    };
    EXPECT_EQ(file.strings, expected);
}

TEST(Language, OddFilesGiveTheirDocumentedResult) {
    // Blanks are part of keys, so an info key "code " is no code.
    const LanguageFile blanks = Parse("[info]\ncode = de\nlanguage = Deutsch\n");
    EXPECT_EQ(blanks.code, L"");
    EXPECT_EQ(blanks.language, L"");

    // A repeated code or language line replaces the earlier one, even when it is in a second info
    // section.
    const LanguageFile later = Parse("[info]\ncode=de\ncode=nl\n[info]\nlanguage=A\nlanguage=B\n");
    EXPECT_EQ(later.code, L"nl");
    EXPECT_EQ(later.language, L"B");

    // No section at all, or strings only: nothing, or strings without a code.
    EXPECT_TRUE(Parse("Output=Sortie\n").strings.empty());
    const LanguageFile stringsOnly = Parse("[strings]\nOutput=Sortie");
    EXPECT_EQ(stringsOnly.code, L"");
    EXPECT_EQ(stringsOnly.strings.at(L"Output"), L"Sortie");

    // Header only stops at the strings section.
    const LanguageFile header = Parse("[info]\ncode=de\n[strings]\nOutput=Ausgabe\n[info]\ncode=nl\n", true);
    EXPECT_EQ(header.code, L"de");
    EXPECT_TRUE(header.strings.empty());

    // Invalid UTF-8 becomes U+FFFD; NUL bytes and garbage are just text.
    static const char kGarbage[] = "[strings]\nK\xFF=V\xC3\n\0\x01=\x02\n[\xFE\n";
    // Subtracting one drops the literal's terminator but keeps the embedded NUL, where a plain C
    // string would end.
    const LanguageFile garbage = Parse(std::string(kGarbage, sizeof(kGarbage) - 1));
    EXPECT_EQ(garbage.strings.at(L"K\xFFFD"), L"V\xFFFD");
    // The two keys are K\xFFFD and the one that starts with NUL; the unclosed [ line adds nothing.
    EXPECT_EQ(garbage.strings.size(), 2u);
    EXPECT_TRUE(Parse("").strings.empty());
}

// Template.lng is left out, as are a folder named like a language file and a file of
// kMaxLanguageFileBytes + 1 bytes. A file without a usable code takes its lowered stem as code and
// display name, as Plain and Blank show; a given code is lowered too.
TEST(Language, ListsTheFolderAndSkipsTheTemplate) {
    RestoreLanguage restore;
    PluginFolder plugin("list");
    plugin.Write("de.lng", "[info]\ncode=DE\nlanguage=Deutsch\n[strings]\nOutput=Ausgabe\n");
    plugin.Write("Plain.lng", "[strings]\nOutput=Uitvoer\n");
    plugin.Write("Blank.lng", "[info]\ncode = xx\n");
    plugin.Write("Template.lng", "[info]\ncode=tt\n");
    fs::create_directories(plugin.folder + "/Languages/folder.lng");
    // Too large to be a language file (a sparse file: nothing is written but its end).
    {
        std::ofstream big(plugin.folder + "/Languages/big.lng", std::ios::binary);
        big.seekp(std::streamoff(kMaxLanguageFileBytes));
        big << 'x';
    }
    Enumerate(plugin);
    EXPECT_EQ(pluginBaseName, L"Kestrana");
    EXPECT_EQ(pluginDirectory, Utf8ToWide(plugin.folder) + L"/");
    std::set<std::wstring> listed;
    for (const LanguageEntry& entry : languageList) {
        listed.insert(entry.code + L"|" + entry.displayName + L"|" + entry.stem);
        // Each path must begin with pluginDirectory followed by Languages and a backslash.
        EXPECT_EQ(entry.path.rfind(pluginDirectory + L"Languages\\", 0), 0u) << WideToUtf8(entry.path);
    }
    EXPECT_EQ(listed, (std::set<std::wstring>{L"de|Deutsch|de", L"plain|plain|plain", L"blank|blank|blank"}));

    // A folder that does not exist leaves the list empty.
    EnumerateLanguageFilesFor(L"language-test-missing/Kestrana.wlx");
    EXPECT_TRUE(languageList.empty());
    EXPECT_EQ(pluginBaseName, L"Kestrana");
}

// A code matches in any case and is stored lowered. In German, keys the file lacks return the
// German argument. AUTO and an empty value store an empty setting, while an unknown code such as
// it is stored as given; all three apply the system language. The expected text is derived from
// SystemLanguageCode so the test holds on any system.
TEST(Language, SelectsAFileOrFallsBackToTheSystemLanguage) {
    RestoreLanguage restore;
    PluginFolder plugin("select");
    plugin.Write("de.lng", "[info]\ncode=de\nlanguage=Deutsch\n[strings]\nOutput=Ergebnis\n");
    plugin.Write("fr.lng", "[info]\ncode=fr\n[strings]\nOutput=Sortie\n");
    plugin.Write("x-pirate.lng", "[strings]\nOutput=Booty\n");
    Enumerate(plugin);
    const std::wstring system = SystemLanguageCode();

    // A German file's translations win; the built-in German texts fill the rest.
    Select(L"DE");
    EXPECT_EQ(languageSetting, L"de");
    EXPECT_TRUE(interfaceGerman.load());
    EXPECT_STREQ(Localize(L"Ausgabe", L"Output"), L"Ergebnis");
    EXPECT_STREQ(Localize(L"Zeilenumbruch", L"Word wrap"), L"Zeilenumbruch");

    Select(L"x-pirate");  // by stem, for a file without a code
    EXPECT_FALSE(interfaceGerman.load());
    EXPECT_STREQ(Localize(L"Ausgabe", L"Output"), L"Booty");

    // Automatic and a value that names no file both take the system's language.
    const wchar_t* systemOutput = system == L"fr" ? L"Sortie" : system == L"de" ? L"Ergebnis" : L"Output";
    for (const wchar_t* value : {L"AUTO", L"", L"it"}) {
        Select(value);
        EXPECT_EQ(languageSetting, std::wstring(value) == L"it" ? L"it" : L"") << WideToUtf8(value);
        EXPECT_STREQ(Localize(L"Ausgabe", L"Output"), systemOutput) << WideToUtf8(value);
        EXPECT_EQ(interfaceGerman.load(), system == L"de") << WideToUtf8(value);
    }
    EXPECT_EQ(FindLanguageIndex(L""), -1);
    const int pirate = FindLanguageIndex(L"x-pirate");
    ASSERT_NE(pirate, -1);
    EXPECT_EQ(languageList[size_t(pirate)].code, L"x-pirate");
}

// All 61 files are listed, but the menu holds Automatic, Host, a separator with id 0 and only the
// first 60 files from id 7002, while lastRadioId reaches the 61st at 7062. checkedId falls back to
// Automatic for an empty or unlisted setting.
TEST(Language, MenuListsSixtyFilesAndMarksTheChoice) {
    RestoreLanguage restore;
    PluginFolder plugin("menu");
    for (int i = 0; i < 61; ++i) {
        plugin.Write("l" + std::to_string(i) + ".lng", "[info]\ncode=c" + std::to_string(i) + "\nlanguage=L\n");
    }
    Enumerate(plugin);
    ASSERT_EQ(languageList.size(), 61u);

    languageSetting = L"";
    LanguageMenuModel menu = BuildLanguageMenuModel();
    ASSERT_EQ(menu.items.size(), 3u + 60u);
    EXPECT_EQ(menu.items[0].id, kLanguageMenuAutomatic);
    EXPECT_EQ(menu.items[1].id, kLanguageMenuHost);
    EXPECT_EQ(menu.items[2].id, 0);
    // The 60th file: 7002 + 59 = 7061.
    EXPECT_EQ(menu.items.back().id, 7061);
    EXPECT_EQ(menu.lastRadioId, 7062);
    EXPECT_EQ(menu.checkedId, kLanguageMenuAutomatic);

    languageSetting = L"tc";
    EXPECT_EQ(BuildLanguageMenuModel().checkedId, kLanguageMenuHost);
    languageSetting = languageList[5].stem;
    EXPECT_EQ(BuildLanguageMenuModel().checkedId, 7002 + 5);
    languageSetting = languageList[60].code;  // not listed: automatic stays ticked
    EXPECT_EQ(BuildLanguageMenuModel().checkedId, kLanguageMenuAutomatic);

    // 6999 and 7063 lie just outside the accepted range. A file id maps to index id - 7002, so
    // 7062 selects entry 60.
    EXPECT_FALSE(HandleLanguageMenuCommand(6999));
    EXPECT_FALSE(HandleLanguageMenuCommand(7063));
    EXPECT_TRUE(HandleLanguageMenuCommand(7002 + 7));
    EXPECT_EQ(languageSetting, languageList[7].code);
    EXPECT_TRUE(HandleLanguageMenuCommand(7062));  // the 61st file: unlisted, but it exists
    EXPECT_EQ(languageSetting, languageList[60].code);
    languageList.resize(2);
    // After the resize, 7004 maps to index 2, past the end of the list.
    EXPECT_TRUE(HandleLanguageMenuCommand(7004));  // beyond the list: automatic
    EXPECT_EQ(languageSetting, L"");
    EXPECT_TRUE(HandleLanguageMenuCommand(kLanguageMenuHost));
    EXPECT_EQ(languageSetting, L"tc");
}

// The three letters after the last underscore of the file name map to a code, ignoring directories
// and case. An empty value or a path with no file name means English, a name with no known suffix
// gives an empty code, and the .lng extension is not required.
TEST(Language, HostLanguageFileNames) {
    const struct {
        const wchar_t* languageIni;
        const wchar_t* code;
    } kCases[] = {
        {L"", L"en"},
        {L"WCMD_DEU.LNG", L"de"},
        {L"C:\\tc\\Language\\wcmd_fra.lng", L"fr"},
        {L"lang/wcmd_cht.lng", L"zh"},
        {L"wcmd_xyz.lng", L""},
        {L"wcmd.lng", L""},
        {L".lng", L""},
        {L"x_deu", L"de"},
        {L"dir\\", L"en"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(HostLanguageFromFileName(c.languageIni), c.code) << WideToUtf8(c.languageIni);
}

// An empty value takes wincmd.ini in the host folder and the placeholder is replaced by that
// folder. Drive and UNC paths stay as they are, a relative path containing a backslash goes under
// the folder, and a bare name comes back unchanged.
TEST(Language, HostIniPaths) {
    const struct {
        const wchar_t* value;
        const wchar_t* path;
    } kCases[] = {
        {L"", L"C:\\tc\\wincmd.ini"},
        {L"%Commander_Path%\\wincmd.ini", L"C:\\tc\\wincmd.ini"},
        {L"D:\\cfg\\tc.ini", L"D:\\cfg\\tc.ini"},
        {L"\\\\server\\tc.ini", L"\\\\server\\tc.ini"},
        {L"cfg\\tc.ini", L"C:\\tc\\cfg\\tc.ini"},
        {L"x", L"x"},
    };
    for (const auto& c : kCases) EXPECT_EQ(ResolveHostIniPath(c.value, L"C:\\tc"), c.path) << WideToUtf8(c.value);
}
