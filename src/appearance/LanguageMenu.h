// LanguageMenu.h - the interface language submenu (Windows only): automatic, like the host, then one radio
// item per language file; HandleLanguageMenuCommand (Language.h) carries out its ids.
#pragma once

#include <windows.h>

// Appends the submenu under title to parent.
void BuildLanguageMenu(HMENU parent, const wchar_t* title);
