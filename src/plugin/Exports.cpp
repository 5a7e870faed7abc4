// Exports.cpp - the operations behind the Lister exports.
#include "plugin/Exports.h"

#include <cstring>
#include <memory>

#include "plugin/Settings.h"
#include "plugin/ViewerState.h"

namespace {

// The 15 extensions Lister hands to this plug-in.
constexpr char kDetectString[] =
    "EXT=\"MD\" | EXT=\"MARKDOWN\" | EXT=\"MDOWN\" | EXT=\"MKD\" | EXT=\"MKDN\" | EXT=\"MDWN\" | "
    "EXT=\"MDTXT\" | EXT=\"MDTEXT\" | EXT=\"RMD\" | EXT=\"QMD\" | EXT=\"MDX\" | EXT=\"LIVEMD\" | "
    "EXT=\"IPYNB\" | EXT=\"GMI\" | EXT=\"GEMINI\"";

// Where the host's default-parameters record holds its ini path (after its size and two version words),
// and that path's room.
constexpr size_t kIniPathOffset = 12;
constexpr size_t kIniPathLength = MAX_PATH;

// Destroys what a failed load made: the main window frees the viewer with it; without one the viewer is
// freed here.
void DiscardViewer(std::unique_ptr<ViewerState>& viewer) {
    if (viewer && viewer->mainWindow) {
        ViewerState* owned = viewer.release();
        DestroyWindow(owned->mainWindow);
    }
    viewer.reset();
}

}  // namespace

void CopyDetectString(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t count = std::strlen(kDetectString);
    if (count > size_t(size - 1)) count = size_t(size - 1);
    std::memcpy(buffer, kDetectString, count);
    buffer[count] = '\0';
}

std::wstring AnsiToWide(const char* text) {
    if (!text || !*text) return std::wstring();
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(size_t(length), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length) != length) return std::wstring();
    wide.resize(size_t(length - 1));
    return wide;
}

HWND LoadViewer(HWND lister, const std::wstring& path, int showFlags) {
    RegisterViewerClasses();
    std::unique_ptr<ViewerState> viewer;
    try {
        viewer.reset(new ViewerState());
        if (!viewer->Create(lister, showFlags) || !viewer->LoadFile(path)) {
            DiscardViewer(viewer);
            return nullptr;
        }
    } catch (...) {
        // A file too large to lay out, or any other failure: no window, so that Lister can try another
        // plug-in.
        DiscardViewer(viewer);
        return nullptr;
    }
    return viewer.release()->mainWindow;
}

int LoadNextFile(HWND pluginWindow, const std::wstring& path) {
    ViewerState* viewer = FindViewerState(pluginWindow);
    if (!viewer) return kListError;
    return viewer->LoadFile(path) ? kListOk : kListError;
}

void CloseViewer(HWND window) {
    if (window) DestroyWindow(window);
}

int SendViewerCommand(HWND window, int command, int parameter) {
    ViewerState* viewer = FindViewerState(window);
    if (!viewer) return kListError;
    switch (command) {
        case kCommandCopy:
            viewer->CopySelection();
            return kListOk;
        case kCommandNewParams:
            viewer->ApplyDarkMode((parameter & kShowFlagDark) != 0);
            return kListOk;
        case kCommandSelectAll:
            viewer->selAnchor = 0;
            viewer->caret = int(viewer->layout.text.size());
            viewer->RepaintDocument();
            return kListOk;
        default:
            return kListError;
    }
}

int SearchViewerText(HWND window, const std::wstring& text, int flags) {
    ViewerState* viewer = FindViewerState(window);
    if (!viewer) return kListError;
    return viewer->SearchText(text, flags) ? kListOk : kListError;
}

int PrintViewer(HWND window, const RECT* margins) {
    ViewerState* viewer = FindViewerState(window);
    if (!viewer) return kListError;
    return viewer->Print(margins);
}

void SetDefaultParams(const void* record) {
    if (!record) {
        InitSettingsPath(std::wstring());
        return;
    }
    const char* path = static_cast<const char*>(record) + kIniPathOffset;
    // The host's buffer need not be terminated inside its room.
    size_t length = strnlen(path, kIniPathLength);
    InitSettingsPath(AnsiToWide(std::string(path, length).c_str()));
}
