// Module.cpp - the plug-in's module entry and the twelve Lister exports. Each export is a thin shell over
// Exports.h; none lets an exception reach the host: a failure ends in the export's failure value.
#include <windows.h>

#include <string>

#include "plugin/Exports.h"
#include "plugin/ViewerState.h"

namespace {

// Runs the call and returns its result. Any exception yields the given failure value instead.
template <typename Result, typename Call>
Result Guarded(Result failure, Call call) {
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

// The void form runs the call and drops any exception.
template <typename Call>
void Guarded(Call call) {
    try {
        call();
    } catch (...) {
    }
}

}  // namespace

extern "C" {

// On attach, it keeps the instance and turns off per-thread notifications. On detach, it
// unregisters the viewer's window classes.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        SetPluginInstance(instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        UnregisterViewerClasses();
    }
    return TRUE;
}

void WINAPI ListCloseWindow(HWND window) {
    Guarded([&] { CloseViewer(window); });
}

void WINAPI ListGetDetectString(char* detectString, int maxLength) {
    Guarded([&] { CopyDetectString(detectString, maxLength); });
}

HWND WINAPI ListLoadW(HWND parent, const wchar_t* fileToLoad, int showFlags) {
    // A null path is passed on as an empty string.
    return Guarded<HWND>(nullptr, [&] { return LoadViewer(parent, fileToLoad ? fileToLoad : L"", showFlags); });
}

HWND WINAPI ListLoad(HWND parent, const char* fileToLoad, int showFlags) {
    // The ANSI path goes through AnsiToWide into the same loader as the wide export.
    return Guarded<HWND>(nullptr, [&] { return LoadViewer(parent, AnsiToWide(fileToLoad), showFlags); });
}

int WINAPI ListLoadNextW(HWND, HWND listWin, const wchar_t* fileToLoad, int) {
    // Null paths become empty strings here too. Failures and exceptions return kListError.
    return Guarded(kListError, [&] { return LoadNextFile(listWin, fileToLoad ? fileToLoad : L""); });
}

int WINAPI ListLoadNext(HWND, HWND listWin, const char* fileToLoad, int) {
    return Guarded(kListError, [&] { return LoadNextFile(listWin, AnsiToWide(fileToLoad)); });
}

// Only the window and the margins are used; the file, printer name and flags are ignored.
int WINAPI ListPrintW(HWND listWin, const wchar_t*, const wchar_t*, int, RECT* margins) {
    return Guarded(kListError, [&] { return PrintViewer(listWin, margins); });
}

int WINAPI ListPrint(HWND listWin, const char*, const char*, int, RECT* margins) {
    return Guarded(kListError, [&] { return PrintViewer(listWin, margins); });
}

int WINAPI ListSearchTextW(HWND listWin, const wchar_t* searchString, int searchParameter) {
    return Guarded(kListError, [&] {
        return SearchViewerText(listWin, searchString ? searchString : L"", searchParameter);
    });
}

int WINAPI ListSearchText(HWND listWin, const char* searchString, int searchParameter) {
    return Guarded(kListError,
                   [&] { return SearchViewerText(listWin, AnsiToWide(searchString), searchParameter); });
}

// Any exception in the command returns kListError to the host.
int WINAPI ListSendCommand(HWND listWin, int command, int parameter) {
    return Guarded(kListError, [&] { return SendViewerCommand(listWin, command, parameter); });
}

// Exceptions are dropped, since the export returns nothing.
void WINAPI ListSetDefaultParams(void* defaultParams) {
    Guarded([&] { SetDefaultParams(defaultParams); });
}

}  // extern "C"
