// The context menu: what it offers for the viewer's state, and what each of its commands changes and saves.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "ViewerTestSupport.h"
#include "appearance/Language.h"
#include "appearance/Theme.h"
#include "plugin/Exports.h"
#include "plugin/Menu.h"
#include "plugin/Settings.h"
#include "plugin/ViewerState.h"

namespace {

// Opens a viewer on a temporary file holding the given text. Settings are reset first, so the
// checks on default items such as automatic theme and top buttons do not depend on what an earlier
// test saved. The members are built before the constructor body runs. They are destroyed after the
// destructor body, so CloseViewer runs while the parent window and the file still exist.
struct OpenViewer {
    ParentWindow parent{800, 600};
    TempFile file;
    HWND main = nullptr;
    ViewerState* viewer = nullptr;
    explicit OpenViewer(const std::string& text, const wchar_t* name = L"menu-test.md") : file(name, text) {
        ResetSettings();
        main = LoadViewer(parent.hwnd, file.path, 0);
        viewer = FindViewerState(main);
    }
    ~OpenViewer() {
        if (main) CloseViewer(main);
    }
};

// Owns a menu built by BuildContextMenu. DestroyMenu also destroys its submenus, so a handle taken
// from Submenu is only valid while this object lives.
struct Menu {
    HMENU handle;
    explicit Menu(HMENU h) : handle(h) {}
    ~Menu() {
        if (handle) DestroyMenu(handle);
    }
};

// The buffer starts zeroed, so the result is terminated even when nothing is written. Texts longer
// than 255 characters come back cut.
std::wstring TextAt(HMENU menu, int position) {
    wchar_t text[256] = {};
    GetMenuStringW(menu, UINT(position), text, 256, MF_BYPOSITION);
    return text;
}

// Same as TextAt, but looks the item up by command id and searches submenus as well.
std::wstring TextOf(HMENU menu, int id) {
    wchar_t text[256] = {};
    GetMenuStringW(menu, UINT(id), text, 256, MF_BYCOMMAND);
    return text;
}

// GetMenuState returns all ones for an id the menu lacks, which has every flag bit set. Greyed and
// Checked therefore report true for an absent id, so use Has where absence matters.
bool Has(HMENU menu, int id) { return GetMenuState(menu, UINT(id), MF_BYCOMMAND) != UINT(-1); }
bool Greyed(HMENU menu, int id) { return (GetMenuState(menu, UINT(id), MF_BYCOMMAND) & MF_GRAYED) != 0; }
bool Checked(HMENU menu, int id) { return (GetMenuState(menu, UINT(id), MF_BYCOMMAND) & MF_CHECKED) != 0; }

// Returns the first item whose text matches exactly, escapes included, so a title with an
// ampersand must be given doubled. Returns nullptr when no item matches, and GetSubMenu gives null
// for a matching item that is not a popup.
HMENU Submenu(HMENU menu, const wchar_t* title) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (TextAt(menu, i) == title) return GetSubMenu(menu, i);
    }
    return nullptr;
}

// For example, Headings(2, 3) gives "### Heading 0", a blank line, "Text.", a blank line, then the
// same for Heading 1. Each heading therefore sits in a paragraph pair of its own.
std::string Headings(int count, int level = 2) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(size_t(level), '#') + " Heading " + std::to_string(i) + "\n\nText.\n\n";
    return text;
}

// A theme file beside this program, in the folder the menu lists; removed with the object.
struct ThemeFile {
    // CreateDirectoryW fails without harm when the folder already exists. RemoveDirectoryW only
    // succeeds on an empty folder, so with several objects alive only the last one destroyed
    // removes it.
    std::wstring folder = GetModuleFolder() + L"Themes\\";
    std::wstring path;
    ThemeFile(const wchar_t* name, const std::string& json) {
        CreateDirectoryW(folder.c_str(), nullptr);
        path = folder + name;
        // Written in binary so the JSON bytes go out without newline translation.
        std::ofstream(path.c_str(), std::ios::binary) << json;
    }
    ~ThemeFile() {
        DeleteFileW(path.c_str());
        RemoveDirectoryW(folder.c_str());
    }
};

// The first item of the menu that is shown, read by the timer inside the menu's loop before it closes it.
int g_shownFirstId = -1;

// Fires every 20 ms on the thread's message loop. It returns early until the popup menu window
// exists, because the timer is set before the menu is shown. The timer is killed before EndMenu so
// it cannot fire again in a later menu. For a first item that opens a submenu, GetMenuItemID gives
// all ones, which reads as -1.
void CALLBACK CloseMenuTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND window = FindThreadWindow(L"#32768");
    if (!window) return;
    KillTimer(nullptr, timer);
    HMENU shown = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
    g_shownFirstId = shown ? int(GetMenuItemID(shown, 0)) : -1;
    EndMenu();
}

// Right-clicks the middle of the first run whose link id passes the test; returns the shown menu's first id.
int RightClickRun(ViewerState& v, bool (*wanted)(int linkId)) {
    // Converts the run's centre from layout to client coordinates by adding the margins and
    // subtracting the scroll. For example, left 10 and right 50 give 30; with a side margin of 20
    // and scrollX 0 that becomes 50. g_shownFirstId is reset so that a menu never seen reads -1.
    // The timer must be set first because ShowContextMenu only returns once the menu has closed.
    // The -2 result means no run passed the test.
    for (const Run& run : v.layout.runs) {
        if (!wanted(run.linkId)) continue;
        POINT screen = {(run.rect.left + run.rect.right) / 2 + v.SideMargin() - v.scrollX,
                        (run.rect.top + run.rect.bottom) / 2 + v.TopMargin() - v.scrollY};
        ClientToScreen(v.docWindow, &screen);
        g_shownFirstId = -1;
        SetTimer(nullptr, 0, 20, CloseMenuTimer);
        v.ShowContextMenu(screen);
        return g_shownFirstId;
    }
    return -2;
}

}  // namespace

// Each level below the smallest adds four spaces, and an ampersand is doubled so the menu does not
// treat it as a mnemonic. A 70-character text is kept whole; at 71 characters it is cut to 70 plus
// an ellipsis. The surrogate pair that would straddle the cut is dropped whole, leaving 69
// characters and an ellipsis.
TEST(Menu, HeadingTexts) {
    const std::wstring seventy(70, L'x');
    const struct {
        int level;
        int smallest;
        std::wstring text;
        std::wstring expected;
    } kCases[] = {
        {2, 2, L"Intro", L"Intro"},
        {3, 2, L"Details", L"    Details"},
        {4, 2, L"Deeper", L"        Deeper"},
        {2, 2, L"Q&A", L"Q&&A"},
        {2, 2, seventy, seventy},
        {2, 2, seventy + L"y", seventy + L"\x2026"},
        {2, 2, std::wstring(69, L'x') + L"\xD83D\xDE00" + L"z", std::wstring(69, L'x') + L"\x2026"},
    };
    for (const auto& c : kCases) EXPECT_EQ(HeadingMenuText(c.level, c.smallest, c.text), c.expected);
}

TEST(Menu, OffersWhatTheStateAllows) {
    OpenViewer open(
        "# Title\n\nA [link](https://example.com/) here.\n\n<details><summary>More</summary>\n\nInside\n</details>\n");
    ASSERT_NE(open.viewer, nullptr);
    ViewerState& v = *open.viewer;
    {
        // The second argument is the link id under the click, and -1 means no link.
        Menu menu(BuildContextMenu(v, -1));
        EXPECT_FALSE(Has(menu.handle, MenuId::OpenLink));
        EXPECT_EQ(GetMenuItemID(menu.handle, 0), UINT(MenuId::Copy));
        EXPECT_TRUE(Greyed(menu.handle, MenuId::Copy));  // nothing selected
        EXPECT_FALSE(Greyed(menu.handle, MenuId::SelectAll));
        EXPECT_TRUE(Checked(menu.handle, MenuId::Preview));
        EXPECT_TRUE(Has(menu.handle, MenuId::WebImages));
        EXPECT_FALSE(Has(menu.handle, MenuId::Wrap));
        EXPECT_TRUE(Greyed(menu.handle, MenuId::ZoomReset));
        EXPECT_TRUE(Greyed(menu.handle, MenuId::RestoreFonts));
        EXPECT_TRUE(Checked(menu.handle, MenuId::ThemeAutomatic));
        EXPECT_TRUE(Checked(menu.handle, MenuId::ButtonsTop));
        // Passes either with the automatic language checked or with a language setting already in
        // force.
        EXPECT_TRUE(Checked(menu.handle, kLanguageMenuAutomatic) || !languageSetting.empty());
        EXPECT_NE(Submenu(menu.handle, L"Go to heading"), nullptr);
        EXPECT_NE(Submenu(menu.handle, L"Interface language"), nullptr);
        EXPECT_EQ(TextOf(menu.handle, MenuId::Copy), L"Copy\tCtrl+C");
    }
    {
        // Link id 0 is the document's first and only link, so the link items come before Copy.
        Menu menu(BuildContextMenu(v, 0));  // over the link
        EXPECT_EQ(GetMenuItemID(menu.handle, 0), UINT(MenuId::OpenLink));
        EXPECT_EQ(GetMenuItemID(menu.handle, 1), UINT(MenuId::CopyLink));
    }
    // The source view: no headings, word wrap instead of web pictures; a selection makes Copy available.
    RunMenuCommand(v, MenuId::Source, -1);
    // Runs after the switch to source view, so the selection spans the source text and Copy
    // becomes available.
    RunMenuCommand(v, MenuId::SelectAll, -1);
    {
        Menu menu(BuildContextMenu(v, -1));
        EXPECT_TRUE(Checked(menu.handle, MenuId::Source));
        EXPECT_TRUE(Has(menu.handle, MenuId::Wrap));
        EXPECT_FALSE(Has(menu.handle, MenuId::WebImages));
        EXPECT_EQ(Submenu(menu.handle, L"Go to heading"), nullptr);
        EXPECT_FALSE(Greyed(menu.handle, MenuId::Copy));
    }
}

TEST(Menu, RightClickOverALinkOffersItButNotOverAToggle) {
    OpenViewer open("A [link](https://example.com/) here.\n\n<details><summary>More</summary>\n\nInside\n</details>\n");
    ASSERT_NE(open.viewer, nullptr);
    EXPECT_EQ(RightClickRun(*open.viewer, [](int id) { return id >= 0; }), MenuId::OpenLink);
    // A run whose link id is below -1 gets the plain menu, starting with Copy, and not the link
    // items.
    EXPECT_EQ(RightClickRun(*open.viewer, [](int id) { return id < -1; }), MenuId::Copy);
}

// Both counts exceed the cap, so the submenu holds exactly kMaxHeadingMenuItems items either way.
// Column breaks fall at items 30 and 60.
TEST(Menu, HeadingSubmenuIsBoundedAndJumps) {
    for (int count : {95, 10000}) {
        OpenViewer open(Headings(count));
        ASSERT_NE(open.viewer, nullptr);
        Menu menu(BuildContextMenu(*open.viewer, -1));
        HMENU headings = Submenu(menu.handle, L"Go to heading");
        ASSERT_NE(headings, nullptr);
        ASSERT_EQ(GetMenuItemCount(headings), kMaxHeadingMenuItems) << count;
        for (int i = 0; i < kMaxHeadingMenuItems; ++i) {
            MENUITEMINFOW info = {};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_FTYPE;
            GetMenuItemInfoW(headings, UINT(i), TRUE, &info);
            EXPECT_EQ((info.fType & MFT_MENUBARBREAK) != 0, i == 30 || i == 60) << i;
        }
        EXPECT_EQ(TextAt(headings, 79), L"Heading 79");
        // Shown and closed again at once.
        EXPECT_EQ(RightClickRun(*open.viewer, [](int id) { return id == -1; }), MenuId::Copy);
    }
    // Level 2 and 3 only: level 2 is not indented.
    OpenViewer mixed("## Two\n\n### Three\n\n#### Four\n\n" + Headings(120, 3));
    // The smallest level here is 2, so "Three" gets four spaces and "Four" gets eight. The 120
    // level-3 headings then run past the menu cap.
    ViewerState& v = *mixed.viewer;
    Menu menu(BuildContextMenu(v, -1));
    HMENU headings = Submenu(menu.handle, L"Go to heading");
    EXPECT_EQ(TextAt(headings, 0), L"Two");
    EXPECT_EQ(TextAt(headings, 1), L"    Three");
    EXPECT_EQ(TextAt(headings, 2), L"        Four");

    // Choosing heading 100 (beyond the menu, inside the layout) brings it to the top; past the end nothing.
    ASSERT_GT(v.layout.headingY.size(), 100u);
    // Heading index 100 has no menu item, but the command still scrolls to it because it lies
    // within layout.headingY. The check allows up to 40 pixels at 96 dpi from the top; at 144 dpi
    // that is MulDiv(40, 144, 96) = 60.
    RunMenuCommand(v, MenuId::FirstHeading + 100, -1);
    const int y = v.layout.headingY[100] + v.TopMargin() - v.scrollY;
    EXPECT_GE(y, 0);
    EXPECT_LT(y, MulDiv(40, v.appearance.dpi, 96));
    const int scrolled = v.scrollY;
    // An index far past the last heading must leave the scroll position untouched.
    RunMenuCommand(v, MenuId::FirstHeading + 2000, -1);
    EXPECT_EQ(v.scrollY, scrolled);
}

// The rows run in order, and each one starts from the state the previous row left. Zoom goes 100,
// 110, 120, 110, 100 in steps of 10. WebImages goes off, on, off. PrintPageNumbers turns off and
// AlignButtons turns on. The theme id offset becomes the saved theme number. Wrap is toggled while
// in source view, where the item exists.
TEST(Menu, CommandsChangeAndSaveTheirSetting) {
    OpenViewer open(Headings(3));
    ASSERT_NE(open.viewer, nullptr);
    ViewerState& v = *open.viewer;
    const struct {
        int id;
        const wchar_t* key;
        int expected;
        std::function<int(const ViewerState&)> field;
    } kCases[] = {
        {MenuId::ZoomIn, L"Zoom", 110, [](const ViewerState& s) { return s.zoom; }},
        {MenuId::ZoomIn, L"Zoom", 120, [](const ViewerState& s) { return s.zoom; }},
        {MenuId::ZoomOut, L"Zoom", 110, [](const ViewerState& s) { return s.zoom; }},
        {MenuId::ZoomReset, L"Zoom", 100, [](const ViewerState& s) { return s.zoom; }},
        {MenuId::WebImages, L"WebImages", 1, [](const ViewerState& s) { return int(s.webImages); }},
        {MenuId::WebImages, L"WebImages", 0, [](const ViewerState& s) { return int(s.webImages); }},
        {MenuId::PrintPageNumbers, L"PrintPageNumbers", 0,
         [](const ViewerState& s) { return int(s.printPageNumbers); }},
        {MenuId::AlignButtons, L"AlignButtons", 1, [](const ViewerState& s) { return int(s.alignButtons); }},
        {MenuId::ButtonsBottom, L"Buttons", 2, [](const ViewerState& s) { return s.buttonsPlacement; }},
        {MenuId::ButtonsHidden, L"Buttons", 0, [](const ViewerState& s) { return s.buttonsPlacement; }},
        {MenuId::ButtonsTop, L"Buttons", 1, [](const ViewerState& s) { return s.buttonsPlacement; }},
        {MenuId::ThemeAutomatic + 2, L"Theme", 2, [](const ViewerState& s) { return s.theme; }},
        {MenuId::ThemeAutomatic + 1, L"Theme", 1, [](const ViewerState& s) { return s.theme; }},
        {MenuId::ThemeAutomatic + 3, L"Theme", 3, [](const ViewerState& s) { return s.theme; }},
        {MenuId::ThemeAutomatic, L"Theme", 0, [](const ViewerState& s) { return s.theme; }},
        {MenuId::Source, L"View", 1, [](const ViewerState& s) { return s.view; }},
        {MenuId::Wrap, L"Wrap", 0, [](const ViewerState& s) { return int(s.wrap); }},
        {MenuId::Preview, L"View", 0, [](const ViewerState& s) { return s.view; }},
    };
    for (const auto& c : kCases) {
        RunMenuCommand(v, c.id, -1);
        EXPECT_EQ(c.field(v), c.expected) << c.id;
        // The default of -1 makes a setting that was never written fail the comparison.
        EXPECT_EQ(ReadSettingInt(c.key, -1), c.expected) << c.id;
    }
    // The dark theme is in force once chosen.
    RunMenuCommand(v, MenuId::ThemeAutomatic + 2, -1);
    EXPECT_TRUE(v.appearance.dark);
    RunMenuCommand(v, MenuId::ThemeAutomatic + 1, -1);
    EXPECT_FALSE(v.appearance.dark);

    // The fonts are changed and saved, so RestoreFonts must no longer be greyed.
    v.textFont = L"Georgia";
    v.codeFontSize = 11;
    v.fontSize = 18;
    v.SaveSettings();
    {
        Menu menu(BuildContextMenu(v, -1));
        EXPECT_FALSE(Greyed(menu.handle, MenuId::RestoreFonts));
    }
    // Restoring clears the text font and code size, and saves a font size of 14 in place of 18.
    RunMenuCommand(v, MenuId::RestoreFonts, -1);
    EXPECT_EQ(v.textFont, L"");
    EXPECT_EQ(v.codeFontSize, 0);
    EXPECT_EQ(ReadSettingInt(L"FontSize", -1), 14);
    EXPECT_EQ(ReadSettingString(L"Font"), L"");

    RunMenuCommand(v, MenuId::TextCursor, -1);
    EXPECT_TRUE(v.textCursorMode);
    RunMenuCommand(v, MenuId::SelectAll, -1);
    EXPECT_EQ(v.selAnchor, 0);
    EXPECT_EQ(v.caret, int(v.layout.text.size()));
    // Ids 0 and 99 match no command, so the selection from SelectAll stays.
    RunMenuCommand(v, 0, -1);  // no choice: nothing changes
    RunMenuCommand(v, 99, -1);
    EXPECT_EQ(v.caret, int(v.layout.text.size()));
}

// The two files give one light and one dark scheme. ListSchemes' order is not assumed, so each
// index is taken from the dark flag.
TEST(Menu, SchemesComeFromTheThemesFolder) {
    ThemeFile light(L"menu-light.json", R"({"name": "Menu Light & Co", "type": "light",
        "colors": {"editor.background": "#fafafa", "editor.foreground": "#222222"}})");
    ThemeFile dark(L"menu-dark.json", R"({"name": "Menu Dark", "type": "dark",
        "colors": {"editor.background": "#101820", "editor.foreground": "#e0e0e0"}})");
    OpenViewer open(Headings(2));
    ASSERT_NE(open.viewer, nullptr);
    ViewerState& v = *open.viewer;
    RunMenuCommand(v, MenuId::ThemeAutomatic + 1, -1);  // light
    const auto schemes = ListSchemes();
    ASSERT_EQ(schemes.size(), 2u);
    const int darkIndex = schemes[0].dark ? 0 : 1;
    const int lightIndex = 1 - darkIndex;
    {
        Menu menu(BuildContextMenu(v, -1));
        HMENU list = Submenu(menu.handle, L"Color scheme");
        ASSERT_NE(list, nullptr);
        // Light header, default, the light scheme; separator; dark header, default, the dark scheme; separator, folder.
        ASSERT_EQ(GetMenuItemCount(list), 9);
        EXPECT_EQ(TextAt(list, 0), L"Light");
        // The name's ampersand is doubled in the menu text.
        EXPECT_EQ(TextAt(list, 2), L"    Menu Light && Co");
        EXPECT_EQ(GetMenuItemID(list, 2), UINT(MenuId::FirstScheme + lightIndex));
        EXPECT_EQ(TextAt(list, 4), L"Dark");
        EXPECT_EQ(GetMenuItemID(list, 6), UINT(MenuId::FirstScheme + darkIndex));
        EXPECT_EQ(GetMenuItemID(list, 8), UINT(MenuId::OpenThemesFolder));
        // No scheme has been chosen yet, so both defaults are checked.
        EXPECT_TRUE(Checked(list, MenuId::LightDefault));
        EXPECT_TRUE(Checked(list, MenuId::DarkDefault));
    }
    // A dark scheme chosen while light: the theme turns dark and the scheme shows at once.
    RunMenuCommand(v, MenuId::FirstScheme + darkIndex, -1);
    EXPECT_EQ(v.darkScheme, L"Menu Dark");
    EXPECT_EQ(v.theme, int(ThemeMode::Dark));
    EXPECT_TRUE(v.appearance.dark);
    // The page background comes from the scheme's editor.background, #101820.
    EXPECT_EQ(v.appearance.pageBackground, RGB(0x10, 0x18, 0x20));
    EXPECT_EQ(ReadSettingString(L"DarkScheme"), L"Menu Dark");
    {
        Menu menu(BuildContextMenu(v, -1));
        EXPECT_TRUE(Checked(menu.handle, MenuId::FirstScheme + darkIndex));
        EXPECT_FALSE(Checked(menu.handle, MenuId::DarkDefault));
    }
    // The light default chosen while dark: the theme turns light.
    RunMenuCommand(v, MenuId::LightDefault, -1);
    EXPECT_EQ(v.theme, int(ThemeMode::Light));
    EXPECT_FALSE(v.appearance.dark);
    EXPECT_EQ(v.lightScheme, L"");
    // A scheme id beyond the list does nothing.
    RunMenuCommand(v, MenuId::FirstScheme + 5, -1);
    EXPECT_EQ(v.theme, int(ThemeMode::Light));
}

// Works on process-wide language state, so it clears the list and the string table at the end.
TEST(Menu, ALanguageFileSwitchesTheInterfaceTexts) {
    // The shipped German file, in the language folder beside this program. It gives the built-in German
    // texts; one line added at its end gives another word, so that the file's own text can be told apart.
    const std::wstring folder = GetModuleFolder() + L"Languages\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"de.lng";
    // The line appended in the file uses a backslash-t, while the menu shows a real tab.
    const std::string text = ReadTestData("../../release/Languages/de.lng") + "Preview\\tCtrl+1=Vorschau\\tStrg+1\n";
    HANDLE written = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(written, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    WriteFile(written, text.data(), DWORD(text.size()), &count, nullptr);
    CloseHandle(written);
    EnsureLanguageLoaded();
    // Lists the language files found for the given program path; the German file must be the only
    // one.
    EnumerateLanguageFilesFor(GetModuleFolder() + L"plugin_tests.exe");
    ASSERT_EQ(languageList.size(), 1u);

    OpenViewer open("> [!NOTE]\n> Look.\n");
    ASSERT_NE(open.viewer, nullptr);
    ViewerState& v = *open.viewer;
    // The first file item chooses the only listed file, and its name without extension becomes the
    // setting.
    RunMenuCommand(v, kLanguageMenuFirstFile, -1);
    EXPECT_EQ(languageSetting, L"de");
    {
        Menu menu(BuildContextMenu(v, -1));
        EXPECT_EQ(TextOf(menu.handle, MenuId::Copy), L"Kopieren\tStrg+C");
        EXPECT_EQ(TextOf(menu.handle, MenuId::Preview), L"Vorschau\tStrg+1");  // the file's own word
        EXPECT_TRUE(Checked(menu.handle, kLanguageMenuFirstFile));
    }
    EXPECT_NE(v.layout.text.find(L"Hinweis"), std::wstring::npos);  // the alert's title, laid out again

    RunMenuCommand(v, kLanguageMenuAutomatic, -1);
    EXPECT_EQ(languageSetting, L"");
    // Removes the settings file and the language folder. The string table is then replaced with a
    // new empty one under languageMutex, which the lock_guard holds until the test ends.
    DeleteFileW((pluginDirectory + pluginBaseName + L".ini").c_str());
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
    languageList.clear();
    std::lock_guard<std::mutex> lock(languageMutex);
    PublishStringTable(std::make_unique<StringTable>(), false);
}

// A folder of large themes with a dark scheme chosen: loading a file read every theme whole; the listing
// reads the start of each and only the chosen one is read whole, once while the folder stays the same.
TEST(Menu, ALargeThemeFolderIsListedFromTheStartOfEachFile) {
    // Forty dark themes, each carrying over a megabyte of rules, with the only string rule placed
    // last.
    constexpr int kThemes = 40;
    std::string rules;
    const std::string rule = R"({"scope": "keyword", "settings": {"foreground": "#c586c0"}}, )";
    while (rules.size() < 1024 * 1024) rules += rule;
    std::vector<std::unique_ptr<ThemeFile>> themes;
    for (int i = 0; i < kThemes; ++i) {
        const std::string n = std::to_string(i);
        themes.push_back(std::make_unique<ThemeFile>(
            (L"large-" + std::to_wstring(i) + L".json").c_str(),
            R"({"name": "Large )" + n + R"(", "type": "dark", "colors": {"editor.background": "#10180)" + n.substr(0, 1) +
                R"("}, "tokenColors": [)" + rules + R"({"scope": "string", "settings": {"foreground": "#ce9178"}}]})"));
    }
    ResetSettings();
    WriteSettingInt(L"Theme", int(ThemeMode::Dark));
    // The saved name differs in case from the theme's "Large 7", and the test expects the scheme
    // to be found anyway.
    WriteSettingString(L"DarkScheme", L"large 7");
    // The counters are cumulative across the process, so only the difference counts.
    const ThemeListWork before = ThemeListWorkSoFar();
    {
        ParentWindow parent;
        TempFile file(L"large-themes.md", "# Themes\n");
        HWND main = LoadViewer(parent.hwnd, file.path, 0);
        ASSERT_NE(main, nullptr);
        ViewerState& v = *FindViewerState(main);
        ASSERT_TRUE(v.scheme);
        EXPECT_EQ(v.scheme->name, L"Large 7");
        EXPECT_EQ(v.appearance.pageBackground, RGB(0x10, 0x18, 0x07));
        EXPECT_EQ(v.scheme->tokenColors[int(TokenSlot::String)], RGB(0xCE, 0x91, 0x78));  // its last rule
        v.ApplyDarkMode(true);  // applied again: kept, not read again
        Menu menu(BuildContextMenu(v, -1));
        // In string order the names run "Large 0", "Large 1", then 10 to 19 at 2 to 11, "Large 2"
        // at 12, 20 to 29 at 13 to 22, "Large 3" at 23, 30 to 39 at 24 to 33, and then 4, 5, 6,
        // and 7 at 37.
        EXPECT_TRUE(Checked(menu.handle, MenuId::FirstScheme + 37));  // "Large 7" sorts after "Large 39"
        CloseViewer(main);
    }
    const ThemeListWork after = ThemeListWorkSoFar();
    // Exactly one theme was loaded whole, even though dark mode was applied a second time. The
    // bytes read stay within one head per file.
    EXPECT_EQ(after.schemesLoaded - before.schemesLoaded, 1u);
    EXPECT_LE(after.bytesRead - before.bytesRead, kThemes * kThemeHeadBytes);
}
