// The language submenu of the context menu, made from its item list.
#include <windows.h>

#include "appearance/Language.h"
#include "appearance/LanguageMenu.h"

// Builds a popup from BuildLanguageMenuModel's items, where an id of 0 becomes a separator. It
// ticks checkedId within the radio range from kLanguageMenuAutomatic to lastRadioId and hangs the
// popup under title; if attaching fails, the popup is destroyed.
void BuildLanguageMenu(HMENU parent, const wchar_t* title) {
    const LanguageMenuModel model = BuildLanguageMenuModel();
    HMENU popup = CreatePopupMenu();
    if (!popup) return;
    for (const LanguageMenuItem& item : model.items) {
        if (item.id == 0) {
            AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(popup, MF_STRING, UINT_PTR(item.id), item.text.c_str());
        }
    }
    CheckMenuRadioItem(popup, kLanguageMenuAutomatic, model.lastRadioId, model.checkedId, MF_BYCOMMAND);
    if (!AppendMenuW(parent, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), title)) DestroyMenu(popup);
}
