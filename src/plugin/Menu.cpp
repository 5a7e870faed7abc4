// Menu.cpp - the context menu: building it from the viewer's state, showing it, and its view commands.
#include "plugin/Menu.h"

#include <shellapi.h>

#include <algorithm>

#include "appearance/Language.h"
#include "appearance/LanguageMenu.h"
#include "appearance/Localize.h"
#include "appearance/Theme.h"
#include "plugin/Clipboard.h"
#include "plugin/ViewerState.h"

namespace {

// The heading levels of a document; a smallest level above this indents nothing more.
constexpr int kDeepestHeadingLevel = 6;
// Percentage points added or taken per zoom step; SetZoom receives the current zoom plus or minus
// 10.
constexpr int kZoomStep = 10;
// The default text size, and what "Restore defaults" puts back.
constexpr int kDefaultFontSize = 14;

// Appends a string item, checked and/or greyed as asked.
void AddItem(HMENU menu, int id, const wchar_t* text, bool checked = false, bool greyed = false) {
    UINT flags = MF_STRING;
    if (checked) flags |= MF_CHECKED;
    if (greyed) flags |= MF_GRAYED;
    AppendMenuW(menu, flags, UINT_PTR(id), text);
}

void AddSeparator(HMENU menu) { AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); }

// Appends a filled submenu; the popup is destroyed with its parent.
void AddSubmenu(HMENU menu, HMENU popup, const wchar_t* title) {
    // A failed append leaves the popup with no parent to destroy it, so it is destroyed here.
    if (!popup) return;
    if (!AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), title)) DestroyMenu(popup);
}

// Lists at most kMaxHeadingMenuItems headings. The smallest level among those listed is shown
// without indent. With levels 2, 3, 2, the smallest is 2 and the level-3 item gets four blanks.
HMENU BuildHeadingMenu(const ViewerState& viewer) {
    const auto& headings = viewer.document.headings;
    const int count = int(std::min(headings.size(), size_t(kMaxHeadingMenuItems)));
    int smallest = kDeepestHeadingLevel;
    for (int i = 0; i < count; ++i) smallest = std::min(smallest, int(headings[size_t(i)].level));
    HMENU popup = CreatePopupMenu();
    if (!popup) return nullptr;
    for (int i = 0; i < count; ++i) {
        const Heading& heading = headings[size_t(i)];
        UINT flags = MF_STRING;
        // Every 30th item (index 30, 60) starts a new column.
        if (i > 0 && i % kHeadingMenuColumn == 0) flags |= MF_MENUBARBREAK;
        const std::wstring text = HeadingMenuText(heading.level, smallest, heading.text.str());
        // The id is FirstHeading plus the heading's index, which RunMenuCommand maps back to
        // layout.headingY.
        AppendMenuW(popup, flags, UINT_PTR(MenuId::FirstHeading + i), text.c_str());
    }
    return popup;
}

HMENU BuildThemeMenu(const ViewerState& viewer) {
    HMENU popup = CreatePopupMenu();
    if (!popup) return nullptr;
    AddItem(popup, MenuId::ThemeAutomatic, Localize(L"Automatisch (wie Windows)", L"Automatic (like Windows)"));
    AddItem(popup, MenuId::ThemeAutomatic + 1, Localize(L"Hell", L"Light"));
    AddItem(popup, MenuId::ThemeAutomatic + 2, Localize(L"Dunkel", L"Dark"));
    AddItem(popup, MenuId::ThemeAutomatic + 3, Localize(L"Wie Total Commander", L"Like Total Commander"));
    // A saved theme outside 0..3 is clamped, so that one of the four items is always checked.
    const int theme = std::max(0, std::min(3, viewer.theme));
    CheckMenuRadioItem(popup, MenuId::ThemeAutomatic, MenuId::ThemeAutomatic + 3, MenuId::ThemeAutomatic + theme,
                       MF_BYCOMMAND);
    return popup;
}

// Builds two halves, light then dark. Each half has a greyed title, a Default item and the schemes
// of that brightness. Default is checked when the chosen name is not found as a scheme.
HMENU BuildSchemeMenu(const ViewerState& viewer) {
    HMENU popup = CreatePopupMenu();
    if (!popup) return nullptr;
    const auto schemes = ListSchemes();
    // The cap keeps scheme ids below the language menu's ids.
    const size_t listed = std::min(schemes.size(), size_t(kMaxSchemeMenuItems));
    for (int half = 0; half < 2; ++half) {
        const bool dark = half == 1;
        if (dark) AddSeparator(popup);
        const std::wstring& chosen = dark ? viewer.darkScheme : viewer.lightScheme;
        const int inUse = FindScheme(chosen, dark) ? FindSchemeIndex(schemes, chosen, dark) : -1;
        AppendMenuW(popup, MF_STRING | MF_GRAYED, 0, dark ? Localize(L"Dunkel", L"Dark") : Localize(L"Hell", L"Light"));
        AddItem(popup, dark ? MenuId::DarkDefault : MenuId::LightDefault, Localize(L"    Standard", L"    Default"),
                inUse < 0);
        for (size_t j = 0; j < listed; ++j) {
            if (schemes[j].dark != dark) continue;
            const std::wstring text = L"    " + EscapeMenuText(schemes[j].name);
            // The id uses the index into the whole list, not into the half, so RunMenuCommand can
            // find the scheme in the same list.
            AddItem(popup, MenuId::FirstScheme + int(j), text.c_str(), int(j) == inUse);
        }
    }
    AddSeparator(popup);
    AddItem(popup, MenuId::OpenThemesFolder,
            Localize(L"Ordner \x201EThemes\x201C \x00F6"
                     L"ffnen",
                     L"Open \"Themes\" folder"));
    return popup;
}

HMENU BuildFontMenu(const ViewerState& viewer) {
    HMENU popup = CreatePopupMenu();
    if (!popup) return nullptr;
    AddItem(popup, MenuId::TextFont, Localize(L"Text\x2026", L"Text\x2026"));
    AddItem(popup, MenuId::RtlFont, Localize(L"Text (RTL)\x2026", L"Text (RTL)\x2026"));
    AddItem(popup, MenuId::CodeFont, Localize(L"Code\x2026", L"Code\x2026"));
    AddSeparator(popup);
    // Restore defaults is greyed when nothing differs from what it would set: three empty faces,
    // size 14, and code and RTL sizes of 0.
    const bool defaults = viewer.textFont.empty() && viewer.codeFont.empty() && viewer.rtlFont.empty() &&
                          viewer.fontSize == kDefaultFontSize && viewer.codeFontSize == 0 && viewer.rtlFontSize == 0;
    AddItem(popup, MenuId::RestoreFonts, Localize(L"Standard wiederherstellen", L"Restore defaults"), false, defaults);
    return popup;
}

HMENU BuildButtonsMenu(const ViewerState& viewer) {
    HMENU popup = CreatePopupMenu();
    if (!popup) return nullptr;
    AddItem(popup, MenuId::ButtonsTop, Localize(L"Oben", L"Top"));
    AddItem(popup, MenuId::ButtonsBottom, Localize(L"Unten (Statusleiste)", L"Bottom (status bar)"));
    AddItem(popup, MenuId::ButtonsHidden, Localize(L"Ausgeblendet", L"Hidden"));
    // Any placement value other than Top or Bottom checks Hidden.
    const int checked = viewer.buttonsPlacement == int(ButtonsPlacement::Top)      ? MenuId::ButtonsTop
                        : viewer.buttonsPlacement == int(ButtonsPlacement::Bottom) ? MenuId::ButtonsBottom
                                                                                   : MenuId::ButtonsHidden;
    CheckMenuRadioItem(popup, MenuId::ButtonsTop, MenuId::ButtonsHidden, checked, MF_BYCOMMAND);
    return popup;
}

// A new scheme of one brightness; when the viewer shows the other, the theme follows the scheme.
void ChooseScheme(ViewerState& viewer, bool dark, const std::wstring& name) {
    (dark ? viewer.darkScheme : viewer.lightScheme) = name;
    // Otherwise the new scheme would not be seen, since the shown brightness stays the other one.
    if (dark != viewer.appearance.dark) viewer.theme = int(dark ? ThemeMode::Dark : ThemeMode::Light);
    viewer.SaveSettings();
    viewer.ApplyDarkMode(viewer.hostDark);
}

void OpenThemesFolder(ViewerState& viewer) {
    const std::wstring folder = GetModuleFolder() + L"Themes";
    // The folder is made before it is opened. If it already exists, the failed call does no harm.
    CreateDirectoryW(folder.c_str(), nullptr);
    ShellExecuteW(viewer.mainWindow, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

// "A&B" becomes "A&&B", which the menu shows as "A&B" with no accelerator.
std::wstring EscapeMenuText(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out += c;
        if (c == L'&') out += L'&';
    }
    return out;
}

// For level 4 with smallest level 2, the text gets eight leading blanks. A level below the
// smallest gets none.
std::wstring HeadingMenuText(int level, int smallestLevel, const std::wstring& text) {
    std::wstring shown = text;
    if (shown.size() > kMaxHeadingMenuChars) {
        size_t cut = kMaxHeadingMenuChars;
        // A surrogate pair is kept whole.
        if (shown[cut - 1] >= 0xD800 && shown[cut - 1] <= 0xDBFF) --cut;
        shown = shown.substr(0, cut) + L"\x2026";
    }
    return std::wstring(size_t(std::max(0, level - smallestLevel)) * 4, L' ') + EscapeMenuText(shown);
}

// The link items appear only when linkId is 0 or more.
HMENU BuildContextMenu(ViewerState& viewer, int linkId) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    if (linkId >= 0) {
        AddItem(menu, MenuId::OpenLink,
                Localize(L"Link \x00F6"
                         L"ffnen",
                         L"Open link"));
        AddItem(menu, MenuId::CopyLink, Localize(L"Linkadresse kopieren", L"Copy link address"));
        AddSeparator(menu);
    }
    // Copy is greyed when the selection is empty, that is, when the anchor and caret coincide.
    AddItem(menu, MenuId::Copy, Localize(L"Kopieren\tStrg+C", L"Copy\tCtrl+C"), false,
            viewer.selAnchor == viewer.caret);
    AddItem(menu, MenuId::SelectAll, Localize(L"Alles markieren\tStrg+A", L"Select all\tCtrl+A"));
    AddItem(menu, MenuId::TextCursor, Localize(L"Textcursor\tStrg+K", L"Text cursor\tCtrl+K"), viewer.textCursorMode);
    AddItem(menu, MenuId::PrintPageNumbers, Localize(L"Seitenzahlen drucken", L"Print page numbers"),
            viewer.printPageNumbers);
    AddSeparator(menu);
    AddItem(menu, MenuId::Preview, Localize(L"Ansicht\tStrg+1", L"Preview\tCtrl+1"));
    AddItem(menu, MenuId::Source, Localize(L"Code\tStrg+2", L"Code\tCtrl+2"));
    CheckMenuRadioItem(menu, MenuId::Preview, MenuId::Source, viewer.view == 1 ? MenuId::Source : MenuId::Preview,
                       MF_BYCOMMAND);
    // Word wrap is offered only in the source view, and web pictures only in the preview.
    if (viewer.view == 1) {
        AddItem(menu, MenuId::Wrap, Localize(L"Zeilenumbruch\tStrg+W", L"Word wrap\tCtrl+W"), viewer.wrap);
    } else {
        AddItem(menu, MenuId::WebImages, Localize(L"Bilder aus dem Internet laden", L"Load pictures from the internet"),
                viewer.webImages);
    }
    AddItem(menu, MenuId::AlignButtons, Localize(L"Ausrichtungskn\x00F6pfe (Code)", L"Alignment buttons (code)"),
            viewer.alignButtons);
    // The heading submenu needs the preview, since its ids scroll to positions in the preview's
    // layout.
    if (viewer.view == 0 && !viewer.document.headings.empty()) {
        AddSubmenu(menu, BuildHeadingMenu(viewer),
                   Localize(L"Gehe zu \x00DC"
                            L"berschrift",
                            L"Go to heading"));
    }
    AddSeparator(menu);
    AddItem(menu, MenuId::ZoomIn,
            Localize(L"Vergr\x00F6\x00DF"
                     L"ern\tStrg++",
                     L"Zoom in\tCtrl++"));
    AddItem(menu, MenuId::ZoomOut, Localize(L"Verkleinern\tStrg+-", L"Zoom out\tCtrl+-"));
    AddItem(menu, MenuId::ZoomReset,
            Localize(L"Zoom zur\x00FC"
                     L"cksetzen (100 %)\tStrg+0",
                     L"Reset zoom (100%)\tCtrl+0"),
            false, viewer.zoom == 100);
    AddSubmenu(menu, BuildThemeMenu(viewer), Localize(L"Design", L"Theme"));
    // BuildLanguageMenu appends its own submenu under this title.
    BuildLanguageMenu(menu, Localize(L"Sprache der Oberfl\x00E4"
                                     L"che",
                                     L"Interface language"));
    AddSubmenu(menu, BuildSchemeMenu(viewer), Localize(L"Farbschema", L"Color scheme"));
    AddSubmenu(menu, BuildFontMenu(viewer), Localize(L"Schriftart", L"Font"));
    AddSubmenu(menu, BuildButtonsMenu(viewer), Localize(L"Kn\x00F6pfe", L"Buttons"));
    return menu;
}

void RunMenuCommand(ViewerState& viewer, int id, int linkId) {
    // Language ids are tried first; a match is then re-applied through ApplyDarkMode.
    if (HandleLanguageMenuCommand(id)) {
        // Every text is fetched again: the buttons' labels with the bars, the document's with its layout.
        viewer.ApplyDarkMode(viewer.hostDark);
        return;
    }
    switch (id) {
        case MenuId::Copy: viewer.CopySelection(); return;
        case MenuId::SelectAll:
            // Select all sets the anchor to 0 and the caret to the end of the layout's text.
            viewer.selAnchor = 0;
            viewer.caret = int(viewer.layout.text.size());
            viewer.RepaintDocument();
            return;
        case MenuId::OpenLink: viewer.ActivateLink(linkId); return;
        case MenuId::CopyLink:
            // A link id outside the document's list copies nothing.
            if (linkId >= 0 && size_t(linkId) < viewer.document.linkUrls.size()) {
                CopyTextToClipboard(viewer.mainWindow, viewer.document.linkUrls[size_t(linkId)].str());
            }
            return;
        case MenuId::Preview: viewer.SetView(0); return;
        case MenuId::Source: viewer.SetView(1); return;
        case MenuId::Wrap:
        case MenuId::WebImages: {
            // Both commands flip their flag through one reference, save, lay out again and repaint
            // the bars.
            bool& flag = id == MenuId::Wrap ? viewer.wrap : viewer.webImages;
            flag = !flag;
            viewer.SaveSettings();
            viewer.Relayout(true);
            viewer.RepaintMain();
            return;
        }
        case MenuId::ZoomIn: viewer.SetZoom(viewer.zoom + kZoomStep); return;
        case MenuId::ZoomOut: viewer.SetZoom(viewer.zoom - kZoomStep); return;
        case MenuId::ZoomReset:
            // Reset sets the zoom directly rather than through SetZoom.
            viewer.zoom = 100;
            viewer.SaveSettings();
            viewer.Relayout(true);
            return;
        case MenuId::ThemeAutomatic:
        case MenuId::ThemeAutomatic + 1:
        case MenuId::ThemeAutomatic + 2:
        case MenuId::ThemeAutomatic + 3:
            // The offset from ThemeAutomatic, 0 to 3, is the theme value.
            viewer.theme = id - MenuId::ThemeAutomatic;
            viewer.SaveSettings();
            viewer.ApplyDarkMode(viewer.hostDark);
            return;
        case MenuId::TextFont: viewer.ChooseDocumentFont(0); return;
        case MenuId::CodeFont: viewer.ChooseDocumentFont(1); return;
        case MenuId::RtlFont: viewer.ChooseDocumentFont(2); return;
        // Puts back the same values BuildFontMenu checks to grey this item.
        case MenuId::RestoreFonts:
            viewer.textFont.clear();
            viewer.codeFont.clear();
            viewer.rtlFont.clear();
            viewer.codeFontSize = 0;
            viewer.rtlFontSize = 0;
            viewer.fontSize = kDefaultFontSize;
            viewer.SaveSettings();
            viewer.Relayout(true);
            return;
        case MenuId::ButtonsTop:
        case MenuId::ButtonsBottom:
        case MenuId::ButtonsHidden:
            viewer.buttonsPlacement = int(id == MenuId::ButtonsTop      ? ButtonsPlacement::Top
                                          : id == MenuId::ButtonsBottom ? ButtonsPlacement::Bottom
                                                                        : ButtonsPlacement::Hidden);
            viewer.SaveSettings();
            // The bars are placed before the document is laid out again.
            viewer.LayoutButtons();
            viewer.Relayout(true);
            return;
        case MenuId::TextCursor: viewer.ToggleTextCursor(); return;
        case MenuId::PrintPageNumbers:
            viewer.printPageNumbers = !viewer.printPageNumbers;
            viewer.SaveSettings();
            return;
        case MenuId::AlignButtons:
            viewer.alignButtons = !viewer.alignButtons;
            viewer.SaveSettings();
            viewer.LayoutButtons();
            return;
        case MenuId::LightDefault: ChooseScheme(viewer, false, std::wstring()); return;
        case MenuId::DarkDefault: ChooseScheme(viewer, true, std::wstring()); return;
        case MenuId::OpenThemesFolder: OpenThemesFolder(viewer); return;
        default: break;
    }
    // Ids from FirstScheme up to the language menu's first id are schemes. The list is read again
    // and the index is checked against it.
    if (id >= MenuId::FirstScheme && id < kLanguageMenuAutomatic) {
        const auto schemes = ListSchemes();
        const size_t j = size_t(id - MenuId::FirstScheme);
        if (j < schemes.size()) ChooseScheme(viewer, schemes[j].dark, schemes[j].name);
    } else if (id >= MenuId::FirstHeading && id < MenuId::LightDefault) {
        const size_t i = size_t(id - MenuId::FirstHeading);
        if (i < viewer.layout.headingY.size()) viewer.ScrollToY(viewer.layout.headingY[i]);
    }
}

// Hit-tests the click in document coordinates. Any negative result becomes -1, meaning no link.
void ViewerState::ShowContextMenu(POINT screen) {
    POINT client = screen;
    ScreenToClient(docWindow, &client);
    const POINT at = ClientToDocument(client);
    int linkId = layout.HitTestLink(at.x, at.y);
    if (linkId < 0) linkId = -1;
    HMENU menu = BuildContextMenu(*this, linkId);
    if (!menu) return;
    UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON;
    // Follows the system's drop alignment for menus, right or left.
    flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    // The menu's own loop dispatches messages: the viewer may be closed before it returns.
    HWND main = mainWindow;
    const int id = int(TrackPopupMenuEx(menu, flags, screen.x, screen.y, main, nullptr));
    DestroyMenu(menu);
    // The command runs only if the main window still exists and still belongs to this viewer.
    if (IsWindow(main) && FindViewerState(main) == this) RunMenuCommand(*this, id, linkId);
}
