// Localize.h - the interface texts and the process-wide interface language.
//
// Every translatable text is written at its place of use as a German and English pair; Localize picks the
// active language file's translation of the English text, else the German text when the interface
// language is German, else the English text. The language is loaded once per process, the first time a
// text is needed, and changed only by publishing a new table under languageMutex.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// English interface text (the whole text, case-sensitive) to its translation; filled once, then read only.
using StringTable = std::unordered_map<std::wstring, std::wstring>;

// Both arguments must live as long as the module (string literals). The result stays valid until the
// module unloads, also across language changes: a translation is handed out from a store that keeps each
// text once, not from its table, so that a table can be freed once another replaces it.
const wchar_t* Localize(const wchar_t* german, const wchar_t* english);

// Runs LoadLanguageSetting once per process; concurrent first callers wait for it. A loading that fails
// by an exception is tried again by the next call.
void EnsureLanguageLoaded();

// Puts a new table and its German flag in force and frees the tables it replaces once no Localize reads
// them; the caller holds languageMutex.
void PublishStringTable(std::unique_ptr<StringTable> table, bool german);

// Reads the language setting and publishes its table, holding languageMutex. Called only through
// EnsureLanguageLoaded; defined with the language files (Language.cpp).
void LoadLanguageSetting();

// The language state of the process.
extern std::atomic<const StringTable*> currentStrings;  // null until the first loading, never after
extern std::atomic<bool> interfaceGerman;               // the language in force has the code "de"
extern std::mutex languageMutex;                        // serialises every loading and change
