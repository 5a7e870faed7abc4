// Menu.h - the document window's context menu, the viewer's settings panel: copying and selecting, the
// link under the mouse, the view and its options, a submenu of headings to jump to, zoom, the theme, the
// interface language, the colour scheme, the fonts and the placement of the tool buttons.
// ViewerState::ShowContextMenu (Menu.cpp) builds it from the current state, shows it and carries out the
// chosen command; every change of a setting is saved at once.
#pragma once

#include <windows.h>

#include <string>

struct ViewerState;

// Command ids of the context menu.
namespace MenuId {
constexpr int Copy = 100;
constexpr int SelectAll = 101;
constexpr int OpenLink = 102;
constexpr int CopyLink = 103;
constexpr int Preview = 104;
constexpr int Source = 105;
constexpr int Wrap = 106;
constexpr int WebImages = 107;
constexpr int ZoomIn = 108;
constexpr int ZoomOut = 109;
constexpr int ZoomReset = 110;
constexpr int ThemeAutomatic = 111;  // to 114, one per theme mode
constexpr int TextFont = 115;
constexpr int CodeFont = 116;
constexpr int RtlFont = 117;
constexpr int RestoreFonts = 118;
constexpr int ButtonsTop = 119;
constexpr int ButtonsBottom = 120;
constexpr int ButtonsHidden = 121;
constexpr int TextCursor = 122;
constexpr int PrintPageNumbers = 123;
constexpr int AlignButtons = 124;
constexpr int FirstHeading = 1000;
constexpr int LightDefault = 2990;
constexpr int DarkDefault = 2991;
constexpr int OpenThemesFolder = 2992;
constexpr int FirstScheme = 3000;
}  // namespace MenuId

// The heading submenu lists the first 80 headings, in columns of 30, so that a document with thousands of
// headings still opens its menu at once and the menu fits a screen.
constexpr int kMaxHeadingMenuItems = 80;
constexpr int kHeadingMenuColumn = 30;
// Heading texts are cut to this many characters and "…".
constexpr size_t kMaxHeadingMenuChars = 70;
// Scheme ids run from 3000 up to the language menu's 7000.
constexpr int kMaxSchemeMenuItems = 4000;

// The item text of a heading: four blanks per level below the smallest level listed, the text cut to its
// first 70 characters and "…" when longer, and every "&" doubled so that it shows as itself.
std::wstring HeadingMenuText(int level, int smallestLevel, const std::wstring& text);
// A menu text that shows its "&" as itself.
std::wstring EscapeMenuText(const std::wstring& text);

// The menu for the link id under the point (only 0 or more counts as a link); the caller destroys it.
HMENU BuildContextMenu(ViewerState& viewer, int linkId);
// Carries out a chosen id (0 and unknown ids do nothing).
void RunMenuCommand(ViewerState& viewer, int id, int linkId);
