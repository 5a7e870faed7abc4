// Language.h - language files and the choice of the interface language.
//
// Further interface languages come from language files "Languages\*.lng" next to the plug-in: UTF-8 text with
// an "[info]" section (code, language name) and a "[strings]" section mapping an English interface text to
// its translation. The `Language` setting ("auto", "tc" for the host's language, or a file's code or stem)
// is resolved to one file, whose table is put in force with PublishStringTable; a name that matches no file
// falls back to the Windows interface language. The language submenu of the context menu changes it.
// Files are read and listed through the theme files' seam (Theme.h); the environment, registry and ini side
// is defined by LanguageWin32.cpp or, in the native build, by LanguagePortable.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appearance/Localize.h"

// What one language file yields.
struct LanguageFile {
    std::wstring code;      // lower case; empty when the file names none
    std::wstring language;  // display name, as written
    StringTable strings;
};

// One language file of the folder listing.
struct LanguageEntry {
    std::wstring code;         // the file's code, else its stem
    std::wstring displayName;  // the file's language name, else its stem
    std::wstring stem;         // file name in lower case without ".lng"
    std::wstring path;
};

// A language file is read whole into memory; anything this large is not one.
constexpr size_t kMaxLanguageFileBytes = 64u * 1024u * 1024u - 1u;
// Its header (the info section) stands at its top: listing the files reads at most this much of each, and
// takes a header that runs on past it as far as its whole lines go.
constexpr size_t kLanguageHeadBytes = 64u * 1024u;
// The folder listing reads no more files than this, each an open and a read at the first text shown; the
// menu shows the first kMaxLanguageMenuEntries of them.
constexpr size_t kMaxLanguageFiles = 256;
// A settings file holds a few dozen short keys. The profile functions read, and for every key written
// rewrite, the whole file, so one beyond this size is taken as unreadable: its keys read as their defaults
// and nothing is written into it.
constexpr uint64_t kMaxSettingsFileBytes = 1024u * 1024u;
// The language submenu lists this many files (ids 7002 to 7061), which keeps its ids below 7063.
constexpr int kMaxLanguageMenuEntries = 60;
constexpr int kLanguageMenuAutomatic = 7000;
constexpr int kLanguageMenuHost = 7001;
constexpr int kLanguageMenuFirstFile = 7002;
constexpr int kLanguageMenuLastId = 7062;

// The process-wide state of the language choice.
extern std::wstring pluginDirectory;             // the plug-in's folder, with its trailing separator
extern std::wstring pluginBaseName;              // the plug-in's file name up to its last '.'
extern std::vector<LanguageEntry> languageList;  // in folder-listing order
extern std::wstring languageSetting;             // lower case; empty for automatic, "tc" for the host's

// Backslash escapes of a language file: \n \r \t \s (space); any other escaped character stands for itself;
// a trailing backslash stays.
std::wstring UnescapeLngValue(const std::wstring& text);

// Reads a language file's text (the reader's whole logic, without the file system). In header-only mode it
// stops at the start of the strings section.
void ParseLanguageText(std::string_view bytes, LanguageFile& file, bool headerOnly);
// False when the file cannot be opened, cannot be read or is larger than kMaxLanguageFileBytes. In
// header-only mode only its first kLanguageHeadBytes are read.
bool ReadLanguageFile(const std::wstring& path, LanguageFile& file, bool headerOnly);
// Bytes read from language files so far in the process, so that tests can bound the reading.
extern size_t languageBytesRead;

// Fills pluginDirectory, pluginBaseName and languageList for the plug-in file at modulePath.
void EnumerateLanguageFilesFor(const std::wstring& modulePath);

// The language code for the name of the host's language file ("wcmd_deu.lng" gives "de"): "en" for an
// empty name, empty when the name has no known suffix.
std::wstring HostLanguageFromFileName(std::wstring languageIni);
// Where the host's ini lies, for a value naming it (from COMMANDER_INI or the registry, may be empty).
std::wstring ResolveHostIniPath(const std::wstring& value, const std::wstring& hostFolder);
// The two-letter code of the host's interface language, "en" when it sets none, empty when it cannot be told.
std::wstring FindHostLanguage();

// Index into languageList of the first entry whose code or stem equals value; -1 for none or an empty value.
int FindLanguageIndex(const std::wstring& value);
// Resolves a `Language` value and publishes its table; the caller holds languageMutex.
void SelectLanguage(const std::wstring& value);
// LoadLanguageSetting (Localize.h) for the plug-in file at modulePath: lists its language files, reads its
// `Language` setting (the per-user file when the plug-in's own has none) and selects it.
void LoadLanguageSettingFor(const std::wstring& modulePath);
// %APPDATA%\TCPlugin-<base name>.ini; empty when APPDATA is unset or too long.
std::wstring AppDataSettingsPath();

// The language submenu as items: id and text (an id of 0 is the separator), the ticked id and the last id of
// its radio group.
struct LanguageMenuItem {
    int id = 0;
    std::wstring text;
};
struct LanguageMenuModel {
    std::vector<LanguageMenuItem> items;
    int checkedId = kLanguageMenuAutomatic;
    int lastRadioId = kLanguageMenuFirstFile;
};
LanguageMenuModel BuildLanguageMenuModel();
// True when the id belongs to the language menu: the language has changed and the choice is saved.
bool HandleLanguageMenuCommand(int id);

// Platform side of the seam (besides the file functions of Theme.h).

// The folder of the host's executable, without a trailing separator.
std::wstring HostExecutableFolder();
// An environment variable; empty when it is not set.
std::wstring ReadEnvironment(const wchar_t* name);
// The host's `IniFileName` registry value (the user's first, then the machine's); empty when neither has one.
std::wstring ReadHostIniFileNameValue();
// Expands %NAME% references; false when that fails or the result needs more than 520 characters.
bool ExpandEnvironment(const std::wstring& text, std::wstring& expanded);
bool FileExists(const std::wstring& path);
// A private-profile string of at most maxChars characters; empty when missing.
std::wstring ReadIniString(const std::wstring& path, const wchar_t* section, const wchar_t* key, size_t maxChars);
bool WriteIniString(const std::wstring& path, const wchar_t* section, const wchar_t* key, const std::wstring& value);
// ISO 639 name of the user's interface language, lower case; "en" when it cannot be had.
std::wstring SystemLanguageCode();
