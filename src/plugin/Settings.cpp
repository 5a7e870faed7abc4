// Settings.cpp - the settings file and the reading and writing of one viewer's settings.
#include "plugin/Settings.h"

#include <windows.h>

#include <charconv>
#include <cmath>

#include "appearance/Language.h"
#include "appearance/Theme.h"
#include "common/ScopedWin.h"
#include "plugin/ViewerState.h"

namespace {

std::wstring g_settingsPath;

// String values are read into this many characters (the last one is the terminator).
constexpr DWORD kSettingStringLength = 128;
// PrintMargins is read into this many characters.
constexpr DWORD kMarginsStringLength = 96;
// Margins above three inches leave no page to print on.
constexpr int kMaxPrintMargin = 3000;
// One thousandth of an inch is 0.0254 mm, so 10 mm become 10 / 0.0254 + 0.5 = 394.2, truncated to
// 394 thousandths in ParsePrintMargins.
constexpr double kMillimetresPerThousandth = 0.0254;

// A new file begins with the UTF-16 byte-order mark, so that the private-profile functions keep font and
// scheme names outside the ANSI code page instead of writing them as question marks.
constexpr unsigned char kUtf16LeBom[] = {0xFF, 0xFE};

// The folder keeps its trailing separator, so a file name can be appended directly; a path without
// any separator gives an empty folder, and the caller's result is then the bare file name.
std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// CREATE_NEW fails when a file already exists, so a file made in the meantime is never overwritten
// and the caller moves on to the next choice.
bool CreateNewFile(const std::wstring& path) {
    AutoCloseHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    DWORD written = 0;
    WriteFile(file.handle, kUtf16LeBom, sizeof kUtf16LeBom, &written, nullptr);
    return true;
}

// Runs only on a file this process has just created; SourceAlign, AlignButtons, Buttons and
// PrintMargins are not in the list, so LoadSettings takes its own fallbacks for them.
void WriteDefaults(const std::wstring& path) {
    static const wchar_t* const kDefaults[][2] = {
        {L"View", L"0"},         {L"Theme", L"0"},       {L"LightScheme", L""},      {L"DarkScheme", L""},
        {L"Wrap", L"1"},         {L"WebImages", L"0"},   {L"Zoom", L"100"},          {L"FontSize", L"14"},
        {L"Font", L""},          {L"CodeFont", L""},     {L"CodeFontSize", L"0"},    {L"RtlFont", L""},
        {L"RtlFontSize", L"0"},  {L"PrintPageNumbers", L"1"}, {L"PaperSize", L"9"},
    };
    // Each entry is a key and its value, written into the one settings section.
    for (const auto& entry : kDefaults)
        WritePrivateProfileStringW(kSettingsSection, entry[0], entry[1], path.c_str());
}

// A decimal number as the C library reads one (leading white space, sign, fraction, exponent), without
// depending on the process's locale. Returns false when no number starts at pos.
bool ReadDecimal(const std::wstring& text, size_t& pos, double& value) {
    // Works on a copy of pos, so a failed read leaves the caller's position where it was.
    size_t p = pos;
    while (p < text.size() && iswspace(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == L'+' || text[p] == L'-')) negative = text[p++] == L'-';
    double number = 0;
    bool digits = false;
    while (p < text.size() && text[p] >= L'0' && text[p] <= L'9') {
        number = number * 10 + (text[p++] - L'0');
        digits = true;
    }
    if (p < text.size() && text[p] == L'.') {
        ++p;
        double unit = 0.1;
        while (p < text.size() && text[p] >= L'0' && text[p] <= L'9') {
            number += (text[p++] - L'0') * unit;
            unit /= 10;
            digits = true;
        }
    }
    // A sign or a point with no digit is no number ("-." fails), while ".5" reads as 0.5 and "5."
    // as 5.
    if (!digits) return false;
    // The exponent is taken only when a digit follows the e and its optional sign: in "3e" the
    // value is 3 and pos stays on the e.
    if (p < text.size() && (text[p] == L'e' || text[p] == L'E')) {
        size_t q = p + 1;
        bool expNegative = false;
        if (q < text.size() && (text[q] == L'+' || text[q] == L'-')) expNegative = text[q++] == L'-';
        if (q < text.size() && text[q] >= L'0' && text[q] <= L'9') {
            int exponent = 0;
            while (q < text.size() && text[q] >= L'0' && text[q] <= L'9') {
                // Past this the number is zero or infinite anyway.
                if (exponent < 1000) exponent = exponent * 10 + (text[q] - L'0');
                ++q;
            }
            // An exponent capped near 1000 makes pow give infinity or zero; "0e999" gives 0 times
            // infinity, a NaN, which ParsePrintMargins turns away.
            number *= std::pow(10.0, expNegative ? -exponent : exponent);
            p = q;
        }
    }
    value = negative ? -number : number;
    pos = p;
    return true;
}

}  // namespace

// Order: an existing file beside the plug-in, then a file newly created there, then the name
// beside the host's ini file; with both paths empty the result is the bare name "Kestrana.ini".
std::wstring SettleSettingsFile(const std::wstring& pluginFolder, const std::wstring& hostIniPath) {
    std::wstring candidate = pluginFolder + kSettingsFileName;
    if (!pluginFolder.empty() && GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
    if (!pluginFolder.empty() && CreateNewFile(candidate)) {
        WriteDefaults(candidate);
        return candidate;
    }
    if (!hostIniPath.empty()) return FolderOf(hostIniPath) + kSettingsFileName;
    return candidate;
}

void InitSettingsPath(const std::wstring& hostIniPath) {
    // Only the first call settles the path; later calls, including LoadSettings' call with no host
    // path, keep it.
    if (!g_settingsPath.empty()) return;
    g_settingsPath = SettleSettingsFile(GetModuleFolder(), hostIniPath);
}

const std::wstring& SettingsPath() { return g_settingsPath; }

// The size is checked on every call, so a file that grows past the limit stops later reads and
// writes.
bool SettingsFileUsable() { return !g_settingsPath.empty() && FileAtMost(g_settingsPath, kMaxSettingsFileBytes); }

int ReadSettingInt(const wchar_t* key, int fallback) {
    if (!SettingsFileUsable()) return fallback;
    return int(GetPrivateProfileIntW(kSettingsSection, key, fallback, g_settingsPath.c_str()));
}

std::wstring ReadSettingString(const wchar_t* key) {
    if (!SettingsFileUsable()) return std::wstring();
    // GetPrivateProfileStringW's count excludes the terminator, so a longer value comes back cut
    // to 127 characters.
    wchar_t buffer[kSettingStringLength] = {};
    DWORD length = GetPrivateProfileStringW(kSettingsSection, key, L"", buffer, kSettingStringLength,
                                            g_settingsPath.c_str());
    return std::wstring(buffer, length);
}

void WriteSettingString(const wchar_t* key, const std::wstring& value) {
    if (!SettingsFileUsable()) return;
    // Every value is one line: a line break in it (a theme file's name, say) would write keys of its own.
    std::wstring line = value;
    // Tabs, carriage returns, line feeds and every other control character become spaces.
    for (wchar_t& c : line)
        if (c < 0x20 || c == 0x7F) c = L' ';
    WritePrivateProfileStringW(kSettingsSection, key, line.c_str(), g_settingsPath.c_str());
}

void WriteSettingInt(const wchar_t* key, int value) { WriteSettingString(key, std::to_wstring(value)); }

int ClampSetting(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

bool ParsePrintMargins(const std::wstring& text, int margins[4]) {
    double numbers[4] = {};
    int count = 0;
    size_t pos = 0;
    while (count < 4 && ReadDecimal(text, pos, numbers[count])) {
        ++count;
        while (pos < text.size() && (text[pos] == L' ' || text[pos] == L',' || text[pos] == L';')) ++pos;
    }
    // Two or three numbers, or none (an empty or missing value), give false.
    if (count == 1) numbers[1] = numbers[2] = numbers[3] = numbers[0];
    else if (count != 4) return false;
    for (double n : numbers)
        if (n < 0 || std::isnan(n)) return false;
    for (int i = 0; i < 4; ++i) {
        double thousandths = numbers[i] / kMillimetresPerThousandth + 0.5;
        // The cap comes before the conversion to int, so a huge or infinite value ("1e999")
        // becomes 3000 instead of overflowing.
        margins[i] = thousandths >= kMaxPrintMargin ? kMaxPrintMargin : int(thousandths);
    }
    return true;
}

std::wstring FormatPrintMargins(const int margins[4]) {
    std::wstring out;
    for (int i = 0; i < 4; ++i) {
        // As printf's "%.1f" gives it: rounded from the exact binary value of the millimetres (250
        // thousandths are 6.3499999... mm and give 6.3), whatever C library the plug-in runs on.
        char digits[32];
        // Example: 500 thousandths are 12.7 mm and give "12.7", which ParsePrintMargins reads back
        // as 12.7 / 0.0254 + 0.5, giving 500 again.
        const auto written = std::to_chars(digits, digits + sizeof digits, margins[i] * kMillimetresPerThousandth,
                                           std::chars_format::fixed, 1);
        if (i) out += L',';
        out.append(digits, written.ptr);
    }
    return out;
}

void ViewerState::LoadSettings() {
    InitSettingsPath(std::wstring());
    theme = ClampSetting(ReadSettingInt(L"Theme", 0), 0, 3);
    lightScheme = ReadSettingString(L"LightScheme");
    darkScheme = ReadSettingString(L"DarkScheme");
    // Any stored View other than 1 is taken as 0.
    view = ReadSettingInt(L"View", 0) == 1 ? 1 : 0;
    wrap = ReadSettingInt(L"Wrap", 1) != 0;
    webImages = ReadSettingInt(L"WebImages", 0) != 0;
    // SourceAlign is stored as a flag: any non-zero value means right alignment.
    sourceAlign = ReadSettingInt(L"SourceAlign", 0) != 0 ? int(Alignment::Right) : int(Alignment::Default);
    alignButtons = ReadSettingInt(L"AlignButtons", 0) != 0;
    printPageNumbers = ReadSettingInt(L"PrintPageNumbers", 1) != 0;
    paperSize = ClampSetting(ReadSettingInt(L"PaperSize", 9), 1, 200);
    // When the file cannot be used, printMargins keeps whatever it held before.
    if (SettingsFileUsable()) {
        wchar_t buffer[kMarginsStringLength] = {};
        DWORD length = GetPrivateProfileStringW(kSettingsSection, L"PrintMargins", L"", buffer, kMarginsStringLength,
                                                g_settingsPath.c_str());
        // Text that does not parse, missing text included, marks the margins as unset with -1;
        // ChoosePrintMargins then takes the host's margins or the default.
        if (!ParsePrintMargins(std::wstring(buffer, length), printMargins))
            for (int& m : printMargins) m = -1;
    }
    buttonsPlacement = ClampSetting(ReadSettingInt(L"Buttons", 1), 0, 2);
    zoom = ClampSetting(ReadSettingInt(L"Zoom", 100), 25, 500);
    fontSize = ClampSetting(ReadSettingInt(L"FontSize", 14), 8, 32);
    textFont = ReadSettingString(L"Font");
    codeFont = ReadSettingString(L"CodeFont");
    codeFontSize = ClampSetting(ReadSettingInt(L"CodeFontSize", 0), 0, 32);
    rtlFont = ReadSettingString(L"RtlFont");
    rtlFontSize = ClampSetting(ReadSettingInt(L"RtlFontSize", 0), 0, 32);
}

void ViewerState::SaveSettings() const {
    // The same gate as in each write call: nothing is written when the file is unusable.
    if (!SettingsFileUsable()) return;
    WriteSettingInt(L"View", view == 1 ? 1 : 0);
    WriteSettingInt(L"Theme", theme);
    WriteSettingString(L"LightScheme", lightScheme);
    WriteSettingString(L"DarkScheme", darkScheme);
    WriteSettingInt(L"Wrap", wrap ? 1 : 0);
    WriteSettingInt(L"WebImages", webImages ? 1 : 0);
    WriteSettingInt(L"SourceAlign", sourceAlign != int(Alignment::Default) ? 1 : 0);
    WriteSettingInt(L"AlignButtons", alignButtons ? 1 : 0);
    WriteSettingInt(L"Buttons", buttonsPlacement);
    WriteSettingInt(L"Zoom", zoom);
    WriteSettingInt(L"FontSize", fontSize);
    WriteSettingString(L"Font", textFont);
    WriteSettingString(L"CodeFont", codeFont);
    WriteSettingInt(L"CodeFontSize", codeFontSize);
    WriteSettingString(L"RtlFont", rtlFont);
    WriteSettingInt(L"RtlFontSize", rtlFontSize);
    WriteSettingInt(L"PrintPageNumbers", printPageNumbers ? 1 : 0);
    WriteSettingInt(L"PaperSize", paperSize);
    // Unset margins are not written, so the file's existing PrintMargins entry, if any, stays as
    // it was.
    if (printMargins[0] >= 0) WriteSettingString(L"PrintMargins", FormatPrintMargins(printMargins));
}
