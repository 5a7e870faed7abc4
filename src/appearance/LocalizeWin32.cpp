// Until language files are read, the interface speaks German exactly when the Windows interface language
// is German, with the built-in texts.
#include "Localize.h"

#include <windows.h>

namespace {

bool WindowsInterfaceIsGerman() {
    wchar_t code[16] = {};
    const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, code, 16) == 0) return false;
    return (code[0] == L'd' || code[0] == L'D') && (code[1] == L'e' || code[1] == L'E') && code[2] == 0;
}

}  // namespace

void LoadLanguageSetting() {
    std::lock_guard<std::mutex> lock(languageMutex);
    PublishStringTable(std::make_unique<StringTable>(), WindowsInterfaceIsGerman());
}
