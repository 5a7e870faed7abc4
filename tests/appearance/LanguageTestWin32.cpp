#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "appearance/Language.h"
#include "appearance/LanguageMenu.h"

namespace {

namespace fs = std::filesystem;

// An environment variable set for one test and put back afterwards.
struct ScopedEnvironment {
    std::wstring name;
    std::wstring old;
    bool had;
    ScopedEnvironment(const wchar_t* n, const std::wstring& value) : name(n), old(ReadEnvironment(n)) {
        had = GetEnvironmentVariableW(n, nullptr, 0) != 0;
        SetEnvironmentVariableW(n, value.empty() ? nullptr : value.c_str());
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(name.c_str(), had ? old.c_str() : nullptr); }
};

// An absolute plug-in folder (ini files are looked up in the Windows folder when their path is relative).
struct PluginFolder {
    fs::path folder;
    explicit PluginFolder(const std::string& name) : folder(fs::absolute("language-win32-" + name)) {
        fs::remove_all(folder);
        fs::create_directories(folder / "Languages");
    }
    ~PluginFolder() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        fs::remove_all(folder, ignored);
    }
    std::wstring Path(const std::string& relative) const { return (folder / relative).wstring(); }
    void Write(const std::string& relative, const std::string& bytes) const {
        std::ofstream(folder / relative, std::ios::binary) << bytes;
    }
    std::wstring ModulePath() const { return Path("Kestrana.wlx64"); }
};

struct RestoreLanguage {
    ~RestoreLanguage() {
        languageList.clear();
        languageSetting.clear();
        std::lock_guard<std::mutex> lock(languageMutex);
        PublishStringTable(std::make_unique<StringTable>(), false);
    }
};

const char kGermanFile[] = "[info]\ncode=de\nlanguage=Deutsch\n[strings]\nOutput=Ergebnis\n";
const char kFrenchFile[] =
    "[info]\ncode=fr\nlanguage=Fran\xC3\xA7"
    "ais\n[strings]\nOutput=Sortie\n";

}  // namespace

TEST(LanguageWin32, FindsTheHostLanguage) {
    PluginFolder host("host");
    const struct {
        const char* ini;  // the host ini's text; null for no file
        const wchar_t* code;
    } kCases[] = {
        {"[Configuration]\nLanguageIni=WCMD_DEU.LNG\n", L"de"},
        {"[Configuration]\nLanguageIni=%COMMANDER_PATH%\\Language\\wcmd_fra.lng\n", L"fr"},
        {"[Configuration]\nShowHidden=1\n", L"en"},
        {"[Configuration]\nLanguageIni=wcmd_xyz.lng\n", L""},
        {nullptr, L""},
    };
    ScopedEnvironment path(L"COMMANDER_PATH", host.folder.wstring());
    for (const auto& c : kCases) {
        fs::remove(host.folder / "wincmd.ini");
        if (c.ini) host.Write("wincmd.ini", c.ini);
        // Named relative to the host's folder through the placeholder, in the host's own spelling.
        ScopedEnvironment ini(L"COMMANDER_INI", L"%Commander_Path%\\wincmd.ini");
        EXPECT_EQ(FindHostLanguage(), c.code) << (c.ini ? c.ini : "no file");
    }
}

TEST(LanguageWin32, LikeTheHostShowsItsLanguage) {
    RestoreLanguage restore;
    PluginFolder plugin("like-host");
    plugin.Write("Languages/de.lng", kGermanFile);
    plugin.Write("wincmd.ini", "[Configuration]\nLanguageIni=WCMD_DEU.LNG\n");
    ScopedEnvironment ini(L"COMMANDER_INI", plugin.Path("wincmd.ini"));
    EnsureLanguageLoaded();
    EnumerateLanguageFilesFor(plugin.ModulePath());
    ASSERT_TRUE(HandleLanguageMenuCommand(kLanguageMenuHost));
    EXPECT_TRUE(interfaceGerman.load());
    EXPECT_STREQ(Localize(L"Ausgabe", L"Output"), L"Ergebnis");
    EXPECT_STREQ(Localize(L"Zeilenumbruch", L"Word wrap"), L"Zeilenumbruch");
    wchar_t written[16] = {};
    GetPrivateProfileStringW(L"Kestrana", L"Language", L"", written, 16, plugin.Path("Kestrana.ini").c_str());
    EXPECT_STREQ(written, L"tc");
}

TEST(LanguageWin32, ReadsTheSettingFromThePluginOrTheUser) {
    RestoreLanguage restore;
    PluginFolder plugin("setting");
    PluginFolder user("appdata");
    plugin.Write("Languages/fr.lng", kFrenchFile);
    ScopedEnvironment appData(L"APPDATA", user.folder.wstring());
    EnsureLanguageLoaded();

    plugin.Write("Kestrana.ini", "[Kestrana]\nLanguage=FR\n");
    LoadLanguageSettingFor(plugin.ModulePath());
    EXPECT_EQ(languageSetting, L"fr");
    EXPECT_STREQ(Localize(L"Ausgabe", L"Output"), L"Sortie");

    // An empty value in the plug-in's file falls back to the per-user file.
    plugin.Write("Kestrana.ini", "[Kestrana]\nLanguage=\n");
    user.Write("TCPlugin-Kestrana.ini", "[Kestrana]\nLanguage=fr\n");
    languageSetting.clear();
    LoadLanguageSettingFor(plugin.ModulePath());
    EXPECT_EQ(AppDataSettingsPath(), user.Path("TCPlugin-Kestrana.ini"));
    EXPECT_EQ(languageSetting, L"fr");

    // A value longer than a code or stem can be is cut to 63 characters and names nothing.
    plugin.Write("Kestrana.ini", "[Kestrana]\nLanguage=" + std::string(100, 'f') + "\n");
    LoadLanguageSettingFor(plugin.ModulePath());
    EXPECT_EQ(languageSetting, std::wstring(63, L'f'));

    ScopedEnvironment longAppData(L"APPDATA", L"C:\\" + std::wstring(257, L'a'));
    EXPECT_EQ(AppDataSettingsPath(), L"");
}

TEST(LanguageWin32, AChoiceIsSavedAsItsCode) {
    RestoreLanguage restore;
    PluginFolder plugin("save");
    PluginFolder user("save-appdata");
    plugin.Write("Languages/fr.lng", kFrenchFile);
    ScopedEnvironment appData(L"APPDATA", user.folder.wstring());
    EnsureLanguageLoaded();
    EnumerateLanguageFilesFor(plugin.ModulePath());
    const std::wstring ini = plugin.Path("Kestrana.ini");
    auto saved = [](const std::wstring& path) {
        wchar_t value[64] = {};
        GetPrivateProfileStringW(L"Kestrana", L"Language", L"", value, 64, path.c_str());
        return std::wstring(value);
    };

    ASSERT_TRUE(HandleLanguageMenuCommand(kLanguageMenuFirstFile));
    EXPECT_EQ(saved(ini), L"fr");  // the code, not the display name
    ASSERT_TRUE(HandleLanguageMenuCommand(kLanguageMenuAutomatic));
    EXPECT_EQ(saved(ini), L"auto");

    // A plug-in file that cannot be written: the per-user file takes the choice.
    SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(HandleLanguageMenuCommand(kLanguageMenuFirstFile));
    if (saved(ini) == L"auto") {
        EXPECT_EQ(saved(user.Path("TCPlugin-Kestrana.ini")), L"fr");
    }
    EXPECT_EQ(languageSetting, L"fr");
}

TEST(LanguageWin32, SubmenuHasItsItemsAndRadioMark) {
    RestoreLanguage restore;
    PluginFolder plugin("submenu");
    plugin.Write("Languages/de.lng", kGermanFile);
    plugin.Write("Languages/fr.lng", kFrenchFile);
    EnsureLanguageLoaded();
    EnumerateLanguageFilesFor(plugin.ModulePath());
    languageSetting = L"fr";

    HMENU parent = CreatePopupMenu();
    ASSERT_NE(parent, nullptr);
    BuildLanguageMenu(parent, L"Interface language");
    ASSERT_EQ(GetMenuItemCount(parent), 1);
    HMENU sub = GetSubMenu(parent, 0);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(GetMenuItemCount(sub), 5);
    wchar_t text[64] = {};
    GetMenuStringW(parent, 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Interface language");
    for (int i = 0; i < 5; ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE;
        ASSERT_TRUE(GetMenuItemInfoW(sub, UINT(i), TRUE, &info));
        if (i == 2) {
            EXPECT_TRUE(info.fType & MFT_SEPARATOR);
            continue;
        }
        if (i < 2) {
            EXPECT_EQ(int(info.wID), kLanguageMenuAutomatic + i);
            EXPECT_FALSE(info.fState & MFS_CHECKED) << i;
            continue;
        }
        const LanguageEntry& entry = languageList[size_t(info.wID - kLanguageMenuFirstFile)];
        EXPECT_EQ((info.fState & MFS_CHECKED) != 0, entry.code == L"fr") << i;
        if (entry.code == L"fr") {
            EXPECT_TRUE(info.fType & MFT_RADIOCHECK);
        }
    }
    DestroyMenu(parent);
}

namespace {

// A language file with its header and as many translations as asked, "Key n=Translation n <tag>".
std::string LanguageFileText(const std::string& header, int keys, const std::string& tag) {
    std::string text = header + "[strings]\nOutput=Output " + tag + "\n";
    for (int i = 0; i < keys; ++i)
        text += "Key " + std::to_string(i) + "=Translation " + std::to_string(i) + " " + tag + "\n";
    return text;
}

// The process's committed memory (wine leaves PrivateUsage at 0).
SIZE_T CommittedBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PagefileUsage;
}

}  // namespace

// Listing a folder of large language files read every file whole to find its header.
TEST(LanguageWin32, LargeFilesAreListedFromTheirHeaders) {
    RestoreLanguage restore;
    PluginFolder plugin("large-files");
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
        const std::string n = std::to_string(i);
        plugin.Write("Languages/l" + n + ".lng",
                     LanguageFileText("[info]\ncode=x" + n + "\nlanguage=Language " + n + "\n", 40000, n));
    }
    // A header that runs on past what the listing reads, its code line cut by that end: left out.
    std::string comments;
    while (comments.size() < kLanguageHeadBytes - 6) comments += "; a comment line\n";
    comments.resize(kLanguageHeadBytes - 6);
    comments += "\n";
    plugin.Write("Languages/late.lng", LanguageFileText("[info]\n" + comments + "code=late\n", 10, "late"));
    EnsureLanguageLoaded();
    const size_t before = languageBytesRead;
    EnumerateLanguageFilesFor(plugin.ModulePath());
    EXPECT_LE(languageBytesRead - before, (kFiles + 1) * kLanguageHeadBytes);
    ASSERT_EQ(languageList.size(), size_t(kFiles + 1));
    bool sawLate = false;
    for (const LanguageEntry& entry : languageList) {
        if (entry.stem == L"late") {
            sawLate = true;
            EXPECT_EQ(entry.code, L"late");  // the stem: the cut line gave no code
            continue;
        }
        EXPECT_EQ(entry.code, L"x" + entry.stem.substr(1));
        EXPECT_EQ(entry.displayName, L"Language " + entry.stem.substr(1));
    }
    EXPECT_TRUE(sawLate);
    // The file chosen is read whole.
    const int chosen = FindLanguageIndex(L"x3");
    ASSERT_GE(chosen, 0);
    ASSERT_TRUE(HandleLanguageMenuCommand(kLanguageMenuFirstFile + chosen));
    EXPECT_STREQ(Localize(L"Ausgabe", L"Output"), L"Output 3");
}

// Every switch kept the table it replaced: two files of many keys grew the process by tens of megabytes
// a switch.
TEST(LanguageWin32, SwitchingLanguagesGivesTheReplacedTablesBack) {
    RestoreLanguage restore;
    PluginFolder plugin("switches");
    plugin.Write("Languages/aa.lng", LanguageFileText("[info]\ncode=aa\n", 100000, "aa"));
    plugin.Write("Languages/bb.lng", LanguageFileText("[info]\ncode=bb\n", 100000, "bb"));
    EnsureLanguageLoaded();
    EnumerateLanguageFilesFor(plugin.ModulePath());
    ASSERT_EQ(languageList.size(), 2u);
    const int aa = kLanguageMenuFirstFile + FindLanguageIndex(L"aa");
    const int bb = kLanguageMenuFirstFile + FindLanguageIndex(L"bb");
    ASSERT_TRUE(HandleLanguageMenuCommand(aa));
    const wchar_t* first = Localize(L"Ausgabe", L"Output");
    EXPECT_STREQ(first, L"Output aa");
    // A switch builds the new table before it frees the old one, so the heap first grows to hold two.
    ASSERT_TRUE(HandleLanguageMenuCommand(bb));
    ASSERT_TRUE(HandleLanguageMenuCommand(aa));
    ASSERT_TRUE(HandleLanguageMenuCommand(bb));
    const SIZE_T afterFirst = CommittedBytes();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(HandleLanguageMenuCommand(i % 2 ? bb : aa));
        EXPECT_STREQ(Localize(L"Ausgabe", L"Output"), i % 2 ? L"Output bb" : L"Output aa");
    }
    const SIZE_T afterAll = CommittedBytes();
    EXPECT_LT(afterAll, afterFirst + (SIZE_T(4) << 20))
        << (afterAll - afterFirst) / 1024 << " KB more after 20 switches";
    // A text handed out before all that still reads as it did, and the same translation is one text.
    EXPECT_STREQ(first, L"Output aa");
    ASSERT_TRUE(HandleLanguageMenuCommand(aa));
    EXPECT_EQ(Localize(L"Ausgabe", L"Output"), first);
}

// A settings file too large to be one is neither read for the language nor written: the choice goes to
// the per-user file.
TEST(LanguageWin32, ASettingsFileTooLargeIsLeftAlone) {
    RestoreLanguage restore;
    PluginFolder plugin("large-ini");
    PluginFolder user("large-ini-appdata");
    plugin.Write("Languages/fr.lng", kFrenchFile);
    std::string ini = "[Kestrana]\nLanguage=fr\n";
    while (ini.size() <= kMaxSettingsFileBytes) ini += "; a comment line that makes the file too large\n";
    plugin.Write("Kestrana.ini", ini);
    ScopedEnvironment appData(L"APPDATA", user.folder.wstring());
    EnsureLanguageLoaded();
    LoadLanguageSettingFor(plugin.ModulePath());
    EXPECT_EQ(languageSetting, L"");
    ASSERT_TRUE(HandleLanguageMenuCommand(kLanguageMenuFirstFile));
    EXPECT_EQ(fs::file_size(plugin.folder / "Kestrana.ini"), ini.size());
    wchar_t saved[16] = {};
    GetPrivateProfileStringW(L"Kestrana", L"Language", L"", saved, 16, user.Path("TCPlugin-Kestrana.ini").c_str());
    EXPECT_STREQ(saved, L"fr");
}
