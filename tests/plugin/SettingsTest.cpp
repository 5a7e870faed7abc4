// The settings file: where it is settled, the defaults of a new file, reading with ranges, PrintMargins,
// and writing every key back.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appearance/Language.h"
#include "plugin/Settings.h"
#include "plugin/ViewerState.h"

namespace {

// A fresh folder under the system's temporary folder, removed with its files afterwards.
struct TempFolder {
    std::wstring path;
    explicit TempFolder(const wchar_t* name) {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        path = std::wstring(base) + name + L"\\";
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~TempFolder() {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((path + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileW((path + data.cFileName).c_str());
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(path.c_str());
    }
};

// The key names of a section, in file order.
std::vector<std::wstring> KeysOf(const std::wstring& file) {
    wchar_t buffer[4096] = {};
    DWORD length = GetPrivateProfileStringW(kSettingsSection, nullptr, L"", buffer, 4096, file.c_str());
    std::vector<std::wstring> keys;
    for (const wchar_t* p = buffer; p < buffer + length && *p; p += wcslen(p) + 1) keys.emplace_back(p);
    return keys;
}

std::wstring Stored(const wchar_t* key) {
    wchar_t buffer[256] = {};
    GetPrivateProfileStringW(kSettingsSection, key, L"<missing>", buffer, 256, SettingsPath().c_str());
    return buffer;
}

void Store(const wchar_t* key, const wchar_t* value) {
    WritePrivateProfileStringW(kSettingsSection, key, value, SettingsPath().c_str());
}

}  // namespace

TEST(Settings, ANewFileBesideThePluginGetsTheFifteenDefaults) {
    TempFolder plugin(L"kestrana-settings-new");
    std::wstring file = SettleSettingsFile(plugin.path, L"C:\\host\\wincmd.ini");
    EXPECT_EQ(file, plugin.path + L"Kestrana.ini");
    const std::vector<std::wstring> expected = {L"View",     L"Theme",        L"LightScheme", L"DarkScheme",
                                                L"Wrap",     L"WebImages",    L"Zoom",        L"FontSize",
                                                L"Font",     L"CodeFont",     L"CodeFontSize", L"RtlFont",
                                                L"RtlFontSize", L"PrintPageNumbers", L"PaperSize"};
    EXPECT_EQ(KeysOf(file), expected);
    // An existing file is never given defaults again.
    WritePrivateProfileStringW(kSettingsSection, L"Zoom", L"150", file.c_str());
    WritePrivateProfileStringW(kSettingsSection, L"View", nullptr, file.c_str());
    EXPECT_EQ(SettleSettingsFile(plugin.path, L""), file);
    EXPECT_EQ(KeysOf(file).size(), expected.size() - 1);
    EXPECT_EQ(GetPrivateProfileIntW(kSettingsSection, L"Zoom", 0, file.c_str()), 150u);
}

TEST(Settings, AFolderThatCannotBeWrittenFallsBackBesideTheHostIni) {
    TempFolder host(L"kestrana-settings-host");
    const std::wstring missing = host.path + L"no-such-folder\\";
    EXPECT_EQ(SettleSettingsFile(missing, host.path + L"wincmd.ini"), host.path + L"Kestrana.ini");
    // Nothing is created in the host's folder.
    EXPECT_EQ(GetFileAttributesW((host.path + L"Kestrana.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(SettleSettingsFile(missing, L""), missing + L"Kestrana.ini");
}

TEST(Settings, PrintMarginsAreMillimetresReadAsThousandthsOfAnInch) {
    static const struct {
        const wchar_t* text;
        bool set;
        int margins[4];
    } kCases[] = {
        {L"10", true, {394, 394, 394, 394}},
        {L"10;20, 30 40", true, {394, 787, 1181, 1575}},
        {L"200", true, {3000, 3000, 3000, 3000}},
        {L"10,20,30,40,50", true, {394, 787, 1181, 1575}},
        {L" 1e1 ,2.54", false, {}},
        {L"10,20", false, {}},
        {L"10,20,30", false, {}},
        {L"10,-5,10,10", false, {}},
        {L"", false, {}},
        {L"abc", false, {}},
    };
    for (const auto& c : kCases) {
        int margins[4] = {-1, -1, -1, -1};
        EXPECT_EQ(ParsePrintMargins(c.text, margins), c.set) << c.text;
        if (!c.set) continue;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(margins[i], c.margins[i]) << c.text << " side " << i;
    }
    const int margins[4] = {394, 394, 394, 394};
    EXPECT_EQ(FormatPrintMargins(margins), L"10.0,10.0,10.0,10.0");
    const int mixed[4] = {0, 787, 1181, 3000};
    EXPECT_EQ(FormatPrintMargins(mixed), L"0.0,20.0,30.0,76.2");
    // Millimetres that lie just below a half in binary round down, as "%.1f" rounds them: 250 thousandths
    // are 6.3499999... mm; rounding the tenths gave 6.4.
    const int halves[4] = {250, 2250, 2750, 59};
    EXPECT_EQ(FormatPrintMargins(halves), L"6.3,57.1,69.8,1.5");
}

// The process's own settings file (beside this test program) drives a viewer's reading and writing.
TEST(Settings, AViewerReadsEveryKeyClampedAndWritesItBack) {
    InitSettingsPath(std::wstring());
    ASSERT_FALSE(SettingsPath().empty());
    static const struct {
        const wchar_t* key;
        const wchar_t* value;
    } kStored[] = {
        {L"Zoom", L"10"},         {L"FontSize", L"0"},       {L"PaperSize", L"0"},  {L"CodeFontSize", L"-3"},
        {L"Theme", L"7"},         {L"View", L"2"},           {L"SourceAlign", L"5"}, {L"Buttons", L"9"},
        {L"RtlFontSize", L"40"},  {L"Wrap", L"0"},           {L"WebImages", L"3"},  {L"PrintMargins", L"10"},
        {L"Font", L"Gentium Book Plus"}, {L"LightScheme", L"Quiet Light"},
    };
    for (const auto& s : kStored) Store(s.key, s.value);
    ViewerState viewer;
    viewer.LoadSettings();
    EXPECT_EQ(viewer.zoom, 25);
    EXPECT_EQ(viewer.fontSize, 8);
    EXPECT_EQ(viewer.paperSize, 1);
    EXPECT_EQ(viewer.codeFontSize, 0);
    EXPECT_EQ(viewer.theme, 3);
    EXPECT_EQ(viewer.view, 0);
    EXPECT_EQ(viewer.sourceAlign, int(Alignment::Right));
    EXPECT_EQ(viewer.buttonsPlacement, 2);
    EXPECT_EQ(viewer.rtlFontSize, 32);
    EXPECT_FALSE(viewer.wrap);
    EXPECT_TRUE(viewer.webImages);
    EXPECT_EQ(viewer.printMargins[0], 394);
    EXPECT_EQ(viewer.printMargins[3], 394);
    EXPECT_EQ(viewer.textFont, L"Gentium Book Plus");
    EXPECT_EQ(viewer.lightScheme, L"Quiet Light");

    Store(L"Zoom", L"600");
    Store(L"PrintMargins", L"10,20");
    std::wstring longName(200, L'x');
    Store(L"Font", longName.c_str());
    viewer.LoadSettings();
    EXPECT_EQ(viewer.zoom, 500);
    EXPECT_EQ(viewer.printMargins[0], -1);
    EXPECT_EQ(viewer.textFont, std::wstring(127, L'x'));

    viewer.zoom = 130;
    viewer.view = 1;
    viewer.rtlFont = L"Noto Naskh Arabic";
    viewer.printMargins[0] = viewer.printMargins[1] = viewer.printMargins[2] = viewer.printMargins[3] = 394;
    viewer.SaveSettings();
    EXPECT_EQ(Stored(L"Zoom"), L"130");
    EXPECT_EQ(Stored(L"View"), L"1");
    EXPECT_EQ(Stored(L"SourceAlign"), L"1");
    EXPECT_EQ(Stored(L"RtlFont"), L"Noto Naskh Arabic");
    EXPECT_EQ(Stored(L"PrintMargins"), L"10.0,10.0,10.0,10.0");
    // Unset margins leave what is stored.
    viewer.printMargins[0] = viewer.printMargins[1] = viewer.printMargins[2] = viewer.printMargins[3] = -1;
    viewer.SaveSettings();
    EXPECT_EQ(Stored(L"PrintMargins"), L"10.0,10.0,10.0,10.0");
    // Names outside the ANSI code page survive the file.
    viewer.textFont = L"\x0645\x0635\x062D\x0641";
    viewer.SaveSettings();
    viewer.LoadSettings();
    EXPECT_EQ(viewer.textFont, L"\x0645\x0635\x062D\x0641");
    // The other tests of this program start from an empty section again.
    WritePrivateProfileStringW(kSettingsSection, nullptr, nullptr, SettingsPath().c_str());
}

// A text from a file (a theme's name) with line breaks in it is written as one line: it adds no keys.
TEST(Settings, EveryValueIsWrittenAsOneLine) {
    InitSettingsPath(std::wstring());
    ASSERT_FALSE(SettingsPath().empty());
    ViewerState viewer;
    viewer.LoadSettings();
    viewer.zoom = 100;
    viewer.webImages = false;
    viewer.lightScheme = L"Evil\r\nWebImages=1\r\nZoom=300";
    viewer.SaveSettings();
    EXPECT_EQ(Stored(L"LightScheme"), L"Evil  WebImages=1  Zoom=300");
    EXPECT_EQ(Stored(L"WebImages"), L"0");
    EXPECT_EQ(Stored(L"Zoom"), L"100");
    const std::vector<std::wstring> keys = KeysOf(SettingsPath());
    EXPECT_EQ(std::count(keys.begin(), keys.end(), std::wstring(L"Zoom")), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), std::wstring(L"WebImages")), 1);
}

// The profile functions read and rewrite the whole file for every key: a file of megabytes made every
// zoom step take seconds. One beyond the ceiling reads as the defaults and is written no more.
TEST(Settings, AFileTooLargeToBeSettingsIsNeitherReadNorWritten) {
    InitSettingsPath(std::wstring());
    const std::wstring& path = SettingsPath();
    ASSERT_FALSE(path.empty());
    std::wstring text = L"\xFEFF[Kestrana]\r\nZoom=150\r\nView=1\r\n";
    while (text.size() * sizeof(wchar_t) <= kMaxSettingsFileBytes)
        text += L"; a comment line that makes the file larger than any settings file would be\r\n";
    auto writeFile = [&path](const std::wstring& contents) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, contents.data(), DWORD(contents.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(file);
    };
    writeFile(text);
    WIN32_FILE_ATTRIBUTE_DATA before = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &before);

    ViewerState viewer;
    viewer.LoadSettings();
    EXPECT_EQ(viewer.zoom, 100);
    EXPECT_EQ(viewer.view, 0);
    EXPECT_FALSE(SettingsFileUsable());
    viewer.zoom = 175;
    viewer.SaveSettings();
    WriteSettingInt(L"Zoom", 200);
    WIN32_FILE_ATTRIBUTE_DATA after = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &after);
    EXPECT_EQ(after.nFileSizeLow, before.nFileSizeLow);
    EXPECT_EQ(CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime), 0);

    // Back within the ceiling, the same file is read and written again.
    writeFile(L"\xFEFF[Kestrana]\r\nZoom=150\r\n");
    EXPECT_TRUE(SettingsFileUsable());
    viewer.LoadSettings();
    EXPECT_EQ(viewer.zoom, 150);
    WritePrivateProfileStringW(kSettingsSection, nullptr, nullptr, path.c_str());
}
