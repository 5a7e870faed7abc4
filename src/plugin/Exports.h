// Exports.h - the operations behind the twelve Lister exports, as the host sees them: each finds the
// viewer of the window it is handed and calls one operation of it. Module.cpp wraps them into the exported
// functions and keeps every exception from reaching the host.
#pragma once

#include <windows.h>

#include <string>

// Results of the exports that return a status.
constexpr int kListOk = 0;
constexpr int kListError = 1;

// Host commands of ListSendCommand and the dark flag of show flags and command parameters.
constexpr int kCommandCopy = 1;
constexpr int kCommandNewParams = 2;
constexpr int kCommandSelectAll = 3;
constexpr int kShowFlagDark = 128;

// The detect string cut to size - 1 characters, always terminated.
void CopyDetectString(char* buffer, int size);
// ANSI text in the system's code page; a null pointer or text that does not convert gives "".
std::wstring AnsiToWide(const char* text);

// The plug-in's main window showing the file, or none (and no window left behind).
HWND LoadViewer(HWND lister, const std::wstring& path, int showFlags);
int LoadNextFile(HWND pluginWindow, const std::wstring& path);
void CloseViewer(HWND window);
int SendViewerCommand(HWND window, int command, int parameter);
int SearchViewerText(HWND window, const std::wstring& text, int flags);
int PrintViewer(HWND window, const RECT* margins);
// The host's default-parameters record, of which only the ini path at byte offset 12 is read.
void SetDefaultParams(const void* record);
