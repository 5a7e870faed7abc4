/*
 * Finds the .lng files in the Languages folder beside the module, reads only their headers into
 * languageList, and then chooses one language. The choice comes from the `Language` setting in the
 * plugin ini (or, failing that, the APPDATA ini), the host's own language ini, or the system
 * language, and its string table is published. EnumerateLanguageFilesFor sets the shared folder
 * and base name that the ini paths and section name depend on, so it runs before any setting is
 * read or written. SelectLanguage runs under languageMutex. The menu functions call
 * EnsureLanguageLoaded before they use the list.
 */
#include "appearance/Language.h"

#include <algorithm>

#include "appearance/Theme.h"
#include "document/Document.h"
#include "document/TextFile.h"

// Ends in a separator, or is empty when the module path has none.
std::wstring pluginDirectory;
// The module's file name without its extension; it names the ini section and the settings files.
std::wstring pluginBaseName;
// One entry per language file whose header could be read, in the order ListFileNames returned
// them.
std::vector<LanguageEntry> languageList;
// The lower-cased setting last selected, such as a code, a stem or "tc"; "auto" is stored as
// empty. The menu uses it to pick the checked item.
std::wstring languageSetting;
// Counts every byte read from language files, including reads that were then refused.
size_t languageBytesRead = 0;

namespace {

// Environment values longer than this are not taken as the host's folder or ini.
constexpr size_t kMaxHostPathChars = 519;
// The longest APPDATA folder that still leaves a usable ini path.
constexpr size_t kMaxAppDataChars = 259;
// The `Language` value is a code or a file stem.
constexpr size_t kMaxLanguageValueChars = 63;
// The host ini's `LanguageIni` value is a file name or path.
constexpr size_t kMaxHostLanguageIniChars = 259;

// Suffix of the host's language file name (wcmd_<suffix>.lng) to the language code.
const struct {
    // Several suffixes can map to the same code, for example "chn" and "cht".
    const wchar_t* suffix;
    const wchar_t* code;
} kHostLanguageSuffixes[] = {
    {L"deu", L"de"}, {L"fra", L"fr"}, {L"esp", L"es"}, {L"rus", L"ru"}, {L"ukr", L"uk"}, {L"chn", L"zh"},
    {L"cht", L"zh"}, {L"por", L"pt"}, {L"bra", L"pt"}, {L"ita", L"it"}, {L"nld", L"nl"}, {L"hol", L"nl"},
    {L"pol", L"pl"}, {L"cze", L"cs"}, {L"hun", L"hu"}, {L"jpn", L"ja"}, {L"kor", L"ko"}, {L"tur", L"tr"},
    {L"swe", L"sv"}, {L"dan", L"da"}, {L"nor", L"no"}, {L"fin", L"fi"}, {L"rom", L"ro"}, {L"gre", L"el"},
    {L"heb", L"he"}, {L"ara", L"ar"}, {L"per", L"fa"}, {L"far", L"fa"}, {L"hin", L"hi"}, {L"bul", L"bg"},
    {L"slk", L"sk"}, {L"svk", L"sk"}, {L"slv", L"sl"}, {L"hrv", L"hr"}, {L"srb", L"sr"}, {L"cat", L"ca"},
    {L"est", L"et"}, {L"lat", L"lv"}, {L"lit", L"lt"}, {L"vie", L"vi"}, {L"ind", L"id"}, {L"tha", L"th"},
    {L"eng", L"en"}, {L"usa", L"en"}, {L"enu", L"en"},
};

// Keys are taken only in Info and Strings. Other skips lines until the next header, and None is
// the state before any header.
enum class LngSection { None, Info, Strings, Other };

bool StartsWith(const std::wstring& text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && std::wstring_view(text).substr(0, prefix.size()) == prefix;
}

// Position of the first '=' that no backslash escapes, or npos.
size_t FindKeySeparator(const std::wstring& line) {
    // A backslash skips the character after it. For "a\=b=c", the '=' at index 2 is skipped and 4
    // is returned.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == L'\\') {
            ++i;
        } else if (line[i] == L'=') {
            return i;
        }
    }
    return std::wstring::npos;
}

std::wstring AfterLastSeparator(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    // A path with neither separator is returned whole.
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring PluginIniPath() { return pluginDirectory + pluginBaseName + L".ini"; }

// The `Language` key of a settings file; empty for a file too large to be one.
std::wstring ReadLanguageValue(const std::wstring& ini) {
    // The size check comes before any read, so an oversized file counts as having no setting.
    if (!FileAtMost(ini, kMaxSettingsFileBytes)) return std::wstring();
    return ReadIniString(ini, pluginBaseName.c_str(), L"Language", kMaxLanguageValueChars);
}

bool WriteLanguageValue(const std::wstring& ini, const std::wstring& value) {
    // Returns false for an oversized file or a failed write; the caller then tries the APPDATA
    // file.
    return FileAtMost(ini, kMaxSettingsFileBytes) && WriteIniString(ini, pluginBaseName.c_str(), L"Language", value);
}

}  // namespace

// \n, \r, \t and \s become newline, carriage return, tab and space. Any other escaped character is
// kept literally, so "\=" becomes "=".
std::wstring UnescapeLngValue(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape, so it is kept as is.
        if (text[i] != L'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const wchar_t next = text[++i];
        switch (next) {
            case L'n': out += L'\n'; break;
            case L'r': out += L'\r'; break;
            case L't': out += L'\t'; break;
            case L's': out += L' '; break;
            default: out += next; break;
        }
    }
    return out;
}

void ParseLanguageText(std::string_view bytes, LanguageFile& file, bool headerOnly) {
    // A UTF-8 byte-order mark is dropped, so the first header or key is matched without it.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    LngSection section = LngSection::None;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        const bool hasNewline = end != std::string_view::npos;
        if (!hasNewline) end = bytes.size();
        std::string_view raw = bytes.substr(pos, end - pos);
        pos = hasNewline ? end + 1 : end;
        // Lines ending in \r\n lose the \r, so keys and values do not carry it.
        if (hasNewline && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        // Empty lines and ';' comments are skipped before any conversion.
        if (raw.empty() || raw[0] == ';') continue;
        const std::wstring line = Utf8ToWide(std::string(raw));
        if (line.empty()) continue;
        // Headers match case-insensitively by prefix, so "[INFO] ; note" still opens the Info
        // section.
        if (line[0] == L'[') {
            const std::wstring lower = ToLowerCopy(line);
            if (StartsWith(lower, L"[info]")) {
                section = LngSection::Info;
            } else if (StartsWith(lower, L"[strings]")) {
                // A header read stops at [Strings], since only code and language are wanted; an
                // Info section placed after it is not seen.
                if (headerOnly) return;
                section = LngSection::Strings;
            } else {
                section = LngSection::Other;
            }
            continue;
        }
        if (section != LngSection::Info && section != LngSection::Strings) continue;
        const size_t separator = FindKeySeparator(line);
        if (separator == std::wstring::npos) continue;
        const std::wstring key = line.substr(0, separator);
        const std::wstring value = line.substr(separator + 1);
        if (section == LngSection::Info) {
            const std::wstring lowerKey = ToLowerCopy(key);
            // code is lower-cased so it compares equal with the lower-cased values that
            // FindLanguageIndex receives.
            if (lowerKey == L"code") {
                file.code = ToLowerCopy(value);
            } else if (lowerKey == L"language") {
                file.language = value;
            }
        } else if (!value.empty()) {
            file.strings[UnescapeLngValue(key)] = UnescapeLngValue(value);
        }
    }
}

bool ReadLanguageFile(const std::wstring& path, LanguageFile& file, bool headerOnly) {
    std::string bytes;
    if (headerOnly) {
        uint64_t size = 0;
        // Only the head is read, but size reports the whole file, so a file over the maximum is
        // refused even for its header.
        const bool read = ReadFileHead(path, kLanguageHeadBytes, bytes, size);
        languageBytesRead += bytes.size();
        if (!read || size > kMaxLanguageFileBytes) return false;
        // A line cut by the end of what was read is left out, as a cut value would be taken for whole.
        if (bytes.size() < size) {
            const size_t lastLine = bytes.rfind('\n');
            bytes.resize(lastLine == std::string::npos ? 0 : lastLine + 1);
        }
    } else {
        // A full read is capped at the same maximum that the header read enforces.
        const bool read = ReadFileUpTo(path, kMaxLanguageFileBytes, bytes);
        languageBytesRead += bytes.size();
        if (!read) return false;
    }
    ParseLanguageText(bytes, file, headerOnly);
    return true;
}

void EnumerateLanguageFilesFor(const std::wstring& modulePath) {
    const size_t cut = modulePath.find_last_of(L"\\/");
    pluginDirectory = cut == std::wstring::npos ? std::wstring() : modulePath.substr(0, cut + 1);
    // For "C:\x\plug.wlx", the directory is "C:\x\" and the base name is "plug".
    pluginBaseName = cut == std::wstring::npos ? modulePath : modulePath.substr(cut + 1);
    const size_t dot = pluginBaseName.rfind(L'.');
    if (dot != std::wstring::npos) pluginBaseName.resize(dot);

    languageList.clear();
    const std::wstring folder = pluginDirectory + L"Languages\\";
    for (const std::wstring& name : ListFileNames(folder, L".lng", kMaxLanguageFiles)) {
        // A name shorter than 4 characters cannot end in ".lng", so it has no stem.
        if (name.size() < 4) continue;
        const std::wstring stem = ToLowerCopy(name.substr(0, name.size() - 4));
        if (stem == L"template") continue;
        LanguageFile file;
        const std::wstring path = folder + name;
        if (!ReadLanguageFile(path, file, true)) continue;
        // When the header lacks a code or a language name, the file's stem stands in for each.
        languageList.push_back(LanguageEntry{file.code.empty() ? stem : file.code,
                                             file.language.empty() ? stem : file.language, stem, path});
    }
}

// For "wcmd_deu.lng": lower-casing, taking the file part and dropping the extension gives
// "wcmd_deu", whose suffix "deu" maps to "de". An empty name gives "en"; a name with no
// underscore, or an unknown suffix, gives empty.
std::wstring HostLanguageFromFileName(std::wstring languageIni) {
    languageIni = AfterLastSeparator(ToLowerCopy(languageIni));
    if (languageIni.empty()) return L"en";
    const size_t dot = languageIni.rfind(L'.');
    if (dot != std::wstring::npos) languageIni.resize(dot);
    const size_t underscore = languageIni.rfind(L'_');
    if (languageIni.empty() || underscore == std::wstring::npos) return std::wstring();
    const std::wstring suffix = languageIni.substr(underscore + 1);
    for (const auto& row : kHostLanguageSuffixes) {
        if (suffix == row.suffix) return row.code;
    }
    return std::wstring();
}

// An empty value means the host folder's wincmd.ini. The placeholder is found case-insensitively
// and replaced by the host folder, then environment variables are expanded. A result of two or
// more characters that has no drive colon and no leading backslash is taken relative to the host
// folder.
std::wstring ResolveHostIniPath(const std::wstring& value, const std::wstring& hostFolder) {
    if (value.empty()) return hostFolder + L"\\wincmd.ini";
    std::wstring path = value;
    static constexpr std::wstring_view kPlaceholder = L"%commander_path%";
    const size_t at = ToLowerCopy(path).find(kPlaceholder);
    if (at != std::wstring::npos) path.replace(at, kPlaceholder.size(), hostFolder);
    std::wstring expanded;
    if (ExpandEnvironment(path, expanded)) path = expanded;
    if (path.size() >= 2 && path[1] != L':' && path[0] != L'\\') path = hostFolder + L"\\" + path;
    return path;
}

std::wstring FindHostLanguage() {
    std::wstring hostFolder = ReadEnvironment(L"COMMANDER_PATH");
    // An empty or overlong environment value falls back to the folder of the host executable.
    if (hostFolder.empty() || hostFolder.size() > kMaxHostPathChars) hostFolder = HostExecutableFolder();
    std::wstring value = ReadEnvironment(L"COMMANDER_INI");
    if (value.size() > kMaxHostPathChars) value.clear();
    if (value.empty()) value = ReadHostIniFileNameValue();
    const std::wstring ini = ResolveHostIniPath(value, hostFolder);
    // With no ini there is no host language, and the caller falls back to the system language.
    if (!FileExists(ini)) return std::wstring();
    return HostLanguageFromFileName(ReadIniString(ini, L"Configuration", L"LanguageIni", kMaxHostLanguageIniChars));
}

int FindLanguageIndex(const std::wstring& value) {
    if (value.empty()) return -1;
    for (size_t i = 0; i < languageList.size(); ++i) {
        // A match on either the code or the file stem counts, and the first match wins.
        if (languageList[i].code == value || languageList[i].stem == value) return int(i);
    }
    return -1;
}

void SelectLanguage(const std::wstring& value) {
    std::wstring wanted = ToLowerCopy(value);
    const std::wstring system = SystemLanguageCode();
    // "tc" is stored as is, so the menu can later check the host item.
    languageSetting = wanted == L"auto" ? std::wstring() : wanted;
    if (wanted == L"auto") {
        wanted.clear();
    } else if (wanted == L"tc") {
        wanted = FindHostLanguage();
        if (wanted.empty()) wanted = system;
    }
    int index = FindLanguageIndex(wanted);
    std::wstring code = wanted;
    // An unknown or empty choice falls back to the system language.
    if (index == -1) {
        code = system;
        index = FindLanguageIndex(system);
    }
    auto table = std::make_unique<StringTable>();
    if (index != -1) {
        LanguageFile file;
        // If the full read fails, the table stays empty and the code stays the wanted or system
        // value.
        if (ReadLanguageFile(languageList[size_t(index)].path, file, false)) {
            *table = std::move(file.strings);
            code = languageList[size_t(index)].code;
        }
    }
    if (code.empty()) code = L"en";
    // An empty code becomes "en"; the published table is flagged by whether the code is "de".
    PublishStringTable(std::move(table), code == L"de");
}

std::wstring AppDataSettingsPath() {
    const std::wstring appData = ReadEnvironment(L"APPDATA");
    // An empty or overlong APPDATA gives no path, and callers then skip that file.
    if (appData.empty() || appData.size() > kMaxAppDataChars) return std::wstring();
    return appData + L"\\TCPlugin-" + pluginBaseName + L".ini";
}

void LoadLanguageSetting() { LoadLanguageSettingFor(GetModulePath()); }

void LoadLanguageSettingFor(const std::wstring& modulePath) {
    std::lock_guard<std::mutex> lock(languageMutex);
    EnumerateLanguageFilesFor(modulePath);
    // The plugin's own ini is read first; the APPDATA file is read only when that gives no value.
    std::wstring value = ReadLanguageValue(PluginIniPath());
    if (value.empty()) {
        const std::wstring appData = AppDataSettingsPath();
        if (!appData.empty()) value = ReadLanguageValue(appData);
    }
    SelectLanguage(value);
}

// Two fixed items and a separator (id 0) come first. Then at most kMaxLanguageMenuEntries files
// follow, numbered from kLanguageMenuFirstFile, and lastRadioId ends that range.
LanguageMenuModel BuildLanguageMenuModel() {
    EnsureLanguageLoaded();
    LanguageMenuModel menu;
    menu.items.push_back({kLanguageMenuAutomatic, Localize(L"Automatisch (wie Windows)", L"Automatic (like Windows)")});
    menu.items.push_back({kLanguageMenuHost, Localize(L"Wie Total Commander", L"Like Total Commander")});
    menu.items.push_back({0, std::wstring()});
    const int listed = int(std::min(languageList.size(), size_t(kMaxLanguageMenuEntries)));
    for (int i = 0; i < listed; ++i) {
        menu.items.push_back({kLanguageMenuFirstFile + i, languageList[size_t(i)].displayName});
    }
    menu.lastRadioId = kLanguageMenuFirstFile + listed;
    if (languageSetting == L"tc") {
        menu.checkedId = kLanguageMenuHost;
    } else if (!languageSetting.empty()) {
        for (int i = 0; i < listed; ++i) {
            const LanguageEntry& entry = languageList[size_t(i)];
            // There is no break, so when several entries match, the last one is checked.
            if (entry.code == languageSetting || entry.stem == languageSetting)
                menu.checkedId = kLanguageMenuFirstFile + i;
        }
    }
    return menu;
}

bool HandleLanguageMenuCommand(int id) {
    // Ids outside the menu's range are not handled. An id inside the range but past the listed
    // files selects "auto".
    if (id < kLanguageMenuAutomatic || id > kLanguageMenuLastId) return false;
    EnsureLanguageLoaded();
    std::wstring value = L"auto";
    if (id == kLanguageMenuHost) {
        value = L"tc";
    } else if (id >= kLanguageMenuFirstFile && size_t(id - kLanguageMenuFirstFile) < languageList.size()) {
        value = languageList[size_t(id - kLanguageMenuFirstFile)].code;
    }
    {
        // Only the selection is locked; the setting is written after the lock is released.
        std::lock_guard<std::mutex> lock(languageMutex);
        SelectLanguage(value);
    }
    // The choice is saved to the plugin's ini, or to the APPDATA file if that write fails.
    if (!WriteLanguageValue(PluginIniPath(), value)) {
        const std::wstring appData = AppDataSettingsPath();
        if (!appData.empty()) WriteLanguageValue(appData, value);
    }
    return true;
}
