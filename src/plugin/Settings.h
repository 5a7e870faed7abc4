// Settings.h - the settings file "Kestrana.ini" (section Kestrana): where it lives, the defaults written
// into a file just created, and reading keys with their ranges. ViewerState::LoadSettings and
// ViewerState::SaveSettings read and write every key of one viewer.
//
// The file is settled once per process, beside the plug-in when that folder can be written, else beside
// the host's own ini file. While no path is settled, or the file is too large to be a settings file, every
// read gives its default and every write is skipped.
#pragma once

#include <string>

constexpr wchar_t kSettingsSection[] = L"Kestrana";
constexpr wchar_t kSettingsFileName[] = L"Kestrana.ini";

// Settles the process's settings file once: later calls do nothing. The host path is the host's own ini
// file as ListSetDefaultParams hands it over, or empty.
void InitSettingsPath(const std::wstring& hostIniPath);
// The settled path; empty before InitSettingsPath.
const std::wstring& SettingsPath();
// Whether keys are read from and written to the settled file: not before it is settled, nor while it is
// larger than kMaxSettingsFileBytes (Language.h), when every read gives its default and no write is made.
bool SettingsFileUsable();

// The settling rule itself for a plug-in folder (ending in a separator, or empty) and the host's ini path:
// returns the path of the settings file, creating it with the defaults when it is made here.
std::wstring SettleSettingsFile(const std::wstring& pluginFolder, const std::wstring& hostIniPath);

int ReadSettingInt(const wchar_t* key, int fallback);
// At most kSettingStringLength - 1 characters; empty when missing.
std::wstring ReadSettingString(const wchar_t* key);
void WriteSettingString(const wchar_t* key, const std::wstring& value);
void WriteSettingInt(const wchar_t* key, int value);

// Clamps a value into [low, high].
int ClampSetting(int value, int low, int high);

// PrintMargins: one number of millimetres for all four sides, or four (left, top, right, bottom), parted
// by spaces, commas or semicolons. Fills the four margins in thousandths of an inch and returns true; false
// (margins untouched) when the text holds another count of numbers or a negative one.
bool ParsePrintMargins(const std::wstring& text, int margins[4]);
// Millimetres with one decimal: "10.0,10.0,10.0,10.0".
std::wstring FormatPrintMargins(const int margins[4]);
