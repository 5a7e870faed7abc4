// ListerHost.h - a Lister-like host: loads a Lister plug-in DLL by path and drives it as Lister does.
//
// The host calls ListSetDefaultParams with its own ini path, reads the detect string (and opens only files
// whose extension it accepts), keeps top-level "Lister" windows whose client area the plug-in's window
// fills, loads files with ListLoadW and ListLoadNextW, handles the keys the plug-in posts back (N and P:
// next and previous file of the window's list, Escape: close), and passes commands, searches and printing
// on. Everything is driven by text commands, one a line (RunHostCommand), so that scripts, end-to-end
// tests and the random input mode share one driver. Synthetic input is sent from a second thread: a press
// on a scroll bar enters the system's modal loop, which input sent from the thread itself would deadlock.
// Modal windows the plug-in opens (message boxes, its About window, the print dialog) are answered from a
// third thread while a command runs, and the plug-in's calls of the shell go to a recorder in every mode,
// so that driving it never starts another program.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The record ListSetDefaultParams receives (the ini path lies at byte offset 12).
struct ListDefaultParams {
    int size;
    DWORD interfaceVersionLow;
    DWORD interfaceVersionHigh;
    char defaultIniName[MAX_PATH];
};
using ListLoadWFn = HWND(WINAPI*)(HWND, const wchar_t*, int);
using ListLoadNextWFn = int(WINAPI*)(HWND, HWND, const wchar_t*, int);
using ListCloseWindowFn = void(WINAPI*)(HWND);
using ListGetDetectStringFn = void(WINAPI*)(char*, int);
using ListSearchTextWFn = int(WINAPI*)(HWND, const wchar_t*, int);
using ListSendCommandFn = int(WINAPI*)(HWND, int, int);
using ListPrintWFn = int(WINAPI*)(HWND, const wchar_t*, const wchar_t*, int, RECT*);
using ListSetDefaultParamsFn = void(WINAPI*)(ListDefaultParams*);

// Show flag of ListLoadW and ListLoadNextW: the host is in dark mode.
constexpr int kShowDarkMode = 128;
// Lister passes the detect string a buffer of this many bytes.
constexpr int kDetectStringBytes = 2048;
// At most this many Lister windows at a time: enough to show that viewers are independent.
constexpr int kMaxListerWindows = 4;

struct HostOptions {
    std::wstring pluginPath;
    std::wstring iniPath;  // handed to ListSetDefaultParams; empty: "lsplugin.ini" in the temporary folder
    int width = 900;       // client size of a new top-level window
    int height = 700;
    bool callDefaultParams = true;
    bool visible = true;
};

struct ListerHost;

// One Lister window with the plug-in window inside it.
struct ListerWindow {
    ListerHost* host = nullptr;
    HWND window = nullptr;        // the top-level window
    HWND pluginWindow = nullptr;  // what ListLoadW returned
    std::vector<std::wstring> files;  // the list N and P walk through
    size_t current = 0;
    int showFlags = 0;
};

struct ListerHost {
    HMODULE module = nullptr;
    ListLoadWFn load = nullptr;
    ListLoadNextWFn loadNext = nullptr;
    ListCloseWindowFn closeWindow = nullptr;
    ListGetDetectStringFn detectString = nullptr;
    ListSearchTextWFn searchText = nullptr;
    ListSendCommandFn sendCommand = nullptr;
    ListPrintWFn print = nullptr;
    ListSetDefaultParamsFn setDefaultParams = nullptr;

    HostOptions options;
    std::string detect;  // as the plug-in reported it into a buffer of kDetectStringBytes
    std::unique_ptr<ListerWindow> windows[kMaxListerWindows];
    int active = 0;                    // the window the commands address
    std::vector<std::wstring> events;  // what happened outside a command: keys posted back, files shown,
                                       // modal windows answered, shell calls recorded
    std::vector<std::wstring> shellCalls;  // "<verb> <target>" of each shell call since "shell" listed them
    std::vector<std::wstring> questions;   // the texts of the message boxes answered since "questions"
    int dialogAnswer = 0;  // for modal windows: 0 leave them open, IDNO answer No or Cancel, IDYES Yes or OK
    std::wstring menuKeys = L"esc";  // what a popup menu gets while modal windows are answered
};

// Loads the DLL, finds the exports, redirects its shell calls (RecordShellCalls), calls ListSetDefaultParams
// and ListGetDetectString. False with a reason when the DLL or one of the exports is missing, or when the
// shell calls cannot be redirected.
bool OpenHost(ListerHost& host, const HostOptions& options, std::wstring& error);
// Closes every plug-in window, destroys the top-level windows and unloads the DLL.
void CloseHost(ListerHost& host);

// Points the plug-in's imports of ShellExecuteW and ShellExecuteExW at a recorder: each call is then an
// event "shell <verb> <target>", an entry of shellCalls, and opens nothing. Its file-system calls (CreateFileW,
// GetFileAttributes(Ex)W, GetLongPathNameW, FindFirstFile(Ex)W) on a path of another computer or a device
// (two separators first, or a reserved device name last) fail without reaching it and are each an event
// "file <path>". False when an import could not be redirected. OpenHost does it for every host.
bool RecordShellCalls(ListerHost& host);

// Runs one command line and returns its result (empty for none). The commands:
//   detect [bytes]                 the detect string as read into a buffer of that size
//   window <n>                     address Lister window n (0 to 3) from now on
//   files <path>|<path>...         the list that N and P walk through
//   load [dark] <path>             ListLoadW in the addressed window: "window", "none", or "refused" when
//                                  the detect string does not accept the extension
//   next <path>                    ListLoadNextW: its result
//   key <name> [ctrl] [shift] [alt]   a key press (names: a-z, 0-9, esc, enter, tab, space, up, down, left,
//                                  right, pgup, pgdn, home, end, insert, delete, plus, minus, add, subtract,
//                                  f1-f12, apps, shift, ctrl, or a decimal virtual key)
//   type <text>                    characters
//   click <x> <y> [right] [double] [shift] [ctrl]
//   move <x> <y>
//   drag <x1> <y1> <x2> <y2> [hold-ms]   press, move in steps, hold there, release
//   wheel <delta> [<x> <y>] [ctrl] [shift] [horizontal]
//   resize <w> <h>                 client size (the plug-in window gets exactly w x h, down to 1 x 1)
//   command <n> [parameter]        ListSendCommand: its result
//   search [flags] <text>          ListSearchTextW: its result
//   copy                           ListSendCommand copy, then the clipboard text (escaped)
//   clipboard                      the clipboard text (escaped); "clipboard set <text>" puts text there
//   print [ok]                     ListPrintW, with the print dialog cancelled (or answered OK): its result
//   dialogs off|no|yes             what later commands do with a modal window the plug-in opens: leave it,
//                                  answer No (else Cancel; a window that is no dialog is closed), or answer
//                                  Yes (else OK). Each answer is an event "modal <title>: <answer>".
//   menu <key> [<key>...]          the keys (names as for key) that the first popup menu of a command gets
//                                  while modal windows are answered (default esc): an event "menu: <keys>"
//   screenshot <path.png>          the client area of the top-level window: "ok" or "failed"
//   scroll                         the document window's scroll position: "x y"
//   docrect                        where the document window's client area lies: "x y w h"
//   pixel <x> <y>                  the colour shown there: "RRGGBB"
//   wait <ms>                      runs the message loop that long
//   counts                         "gdi <n> user <n> memory <KiB>"
//   close                          ListCloseWindow
//   events                         the events since the last call, one a line
//   shell                          the shell calls since the last call, one a line: "<verb> <target>"
//   questions                      the texts of the message boxes answered since the last call, apart by "--"
// Coordinates are client coordinates of the top-level window. Unknown commands give "error: ...".
std::wstring RunHostCommand(ListerHost& host, const std::wstring& line);

// Runs the message loop until no message has arrived for idleMs.
void PumpMessages(int idleMs);

// GDI objects of the process (from the system's handle table) and windows of the process.
int CountGdiHandles();
int CountProcessWindows();
// Private bytes of the process in KiB.
size_t PrivateMemoryKiB();

// A path as the plug-in takes it: a Unix absolute path is reached through drive Z: under wine.
std::wstring HostPath(const std::wstring& path);
// Text with CR, LF, TAB and backslash written as \r, \n, \t and \\.
std::wstring EscapeText(const std::wstring& text);
// Writes the text to the stream as UTF-8, whatever the console's code page (the host prints only so).
void WriteUtf8(FILE* stream, const std::wstring& text);
