// The native build has no Windows interface language: it speaks English with the built-in texts.
#include "Localize.h"

void LoadLanguageSetting() {
    std::lock_guard<std::mutex> lock(languageMutex);
    PublishStringTable(std::make_unique<StringTable>(), false);
}
