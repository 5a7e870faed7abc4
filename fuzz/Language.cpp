// Fuzz target: a language file's text read as the plug-in reads one (sections, escapes, keys and values),
// in full and header-only, and the name of a host language file turned into a code.
#include "appearance/Language.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LanguageFile full, header;
    ParseLanguageText(text, full, false);
    ParseLanguageText(text, header, true);
    for (const auto& entry : full.strings) {
        if (entry.second.empty()) __builtin_trap();  // only non-empty translations are kept
    }
    const std::wstring wide = Utf8ToWide(std::string(text.substr(0, 300)));
    (void)HostLanguageFromFileName(wide);
    (void)UnescapeLngValue(wide);
    return 0;
}
