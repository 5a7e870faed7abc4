// ViewerState.cpp - the viewer record's defaults, the creation of its windows, the window procedures that
// attach the record to them and free it, and the look-up of the record from Lister's window handle.
#include "plugin/ViewerState.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <exception>

#include "diagrams/DiagramRender.h"
#include "plugin/About.h"
#include "plugin/Settings.h"
#include "plugin/ViewerStyle.h"

const wchar_t kMainClassName[] = L"KestranaMain";
const wchar_t kDocClassName[] = L"KestranaDoc";
const wchar_t kAboutClassName[] = L"KestranaAbout";

namespace {

HINSTANCE g_instance = nullptr;
bool g_classesRegistered = false;

// Class names are read into this many characters; ours are far shorter.
constexpr int kClassNameBuffer = 32;
// The tooltip wraps its text at this width (96 DPI pixels).
constexpr int kTooltipMaxWidth = 420;

ATOM RegisterOne(const wchar_t* name, WNDPROC proc, UINT style, HCURSOR cursor) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = PluginInstance();
    wc.hCursor = cursor;
    wc.lpszClassName = name;
    return RegisterClassExW(&wc);
}

void CreateTooltip(ViewerState& viewer) {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    viewer.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, viewer.mainWindow,
                                     nullptr, PluginInstance(), nullptr);
    if (!viewer.tooltip) return;
    TOOLINFOW tool = {};
    // The first version of the record, up to the text pointer: every version of the control accepts it.
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = viewer.docWindow;
    tool.uId = 1;
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(viewer.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(viewer.tooltip, TTM_SETMAXTIPWIDTH, 0, ScaleForDpi(kTooltipMaxWidth, viewer.appearance.dpi));
}

// Handles one message of a window whose procedure found its viewer; no exception leaves a window procedure,
// so a failure (an allocation on a huge document) ends in the message's default handling.
template <typename Handler>
LRESULT Dispatch(HWND window, UINT message, WPARAM wp, LPARAM lp, Handler handler) {
    try {
        return handler();
    } catch (const std::exception&) {
    } catch (...) {
    }
    return DefWindowProcW(window, message, wp, lp);
}

}  // namespace

HINSTANCE PluginInstance() {
    if (g_instance) return g_instance;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&PluginInstance), &module);
    return module;
}

void SetPluginInstance(HINSTANCE instance) { g_instance = instance; }

void RegisterViewerClasses() {
    if (g_classesRegistered) return;
    g_classesRegistered = true;
    // A failed registration is not fatal here: creating the window then fails and says so.
    RegisterOne(kMainClassName, MainWndProc, 0, LoadCursorW(nullptr, IDC_ARROW));
    RegisterOne(kDocClassName, DocWndProc, CS_DBLCLKS, nullptr);
    RegisterOne(kAboutClassName, AboutWndProc, 0, LoadCursorW(nullptr, IDC_ARROW));
}

void UnregisterViewerClasses() {
    HINSTANCE instance = PluginInstance();
    UnregisterClassW(kMainClassName, instance);
    UnregisterClassW(kDocClassName, instance);
    UnregisterClassW(kAboutClassName, instance);
    g_classesRegistered = false;
}

ViewerState::ViewerState() = default;

ViewerState::~ViewerState() {
    buttons.clear();
    tooltipText.clear();
    statusLink.clear();
    layout.Clear();
    ReleaseDiagramFrames();  // the pixel buffers kept from freed diagram pictures
    appearance.ReleaseFonts();
}

bool ViewerState::Create(HWND lister, int showFlags) {
    listerWindow = lister;
    hostDark = (showFlags & 128) != 0;
    LoadSettings();
    appearance.Init(lister, ThemeMode(theme), hostDark);
    ApplyScheme();

    RECT client = {0, 0, 0, 0};
    if (lister) GetClientRect(lister, &client);
    // The window procedure stores the record and sets mainWindow on WM_NCCREATE.
    HWND main = CreateWindowExW(0, kMainClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                client.right - client.left, client.bottom - client.top, lister, nullptr,
                                PluginInstance(), this);
    if (!main) return false;
    {
        std::lock_guard<std::mutex> lock(images.shared->mutex);
        images.shared->notifyWindow = mainWindow;
        images.shared->notifyMessage = kPictureArrivedMessage;
    }
    HWND doc = CreateWindowExW(0, kDocClassName, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 0, 0,
                               mainWindow, nullptr, PluginInstance(), this);
    if (!doc) return false;
    SetWindowTheme(docWindow, appearance.dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
    CreateTooltip(*this);
    LayoutButtons();
    return true;
}

ViewerState* FindViewerState(HWND window) {
    if (!window) return nullptr;
    wchar_t name[kClassNameBuffer] = {};
    if (GetClassNameW(window, name, kClassNameBuffer) == 0) return nullptr;
    if (wcscmp(name, kMainClassName) != 0) return nullptr;
    return reinterpret_cast<ViewerState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    auto* viewer = reinterpret_cast<ViewerState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        viewer = static_cast<ViewerState*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        if (viewer) {
            viewer->mainWindow = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(viewer));
        }
    }
    if (viewer && message != WM_NCDESTROY)
        return Dispatch(window, message, wp, lp, [&] { return viewer->HandleMainMessage(message, wp, lp); });
    if (viewer && message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // A popup made with a child window as its owner is owned by that child's top-level window, Lister's:
        // it would outlive the viewer.
        if (viewer->tooltip) DestroyWindow(viewer->tooltip);
        viewer->tooltip = nullptr;
        viewer->mainWindow = nullptr;
        if (viewer->printing) {
            viewer->closedWhilePrinting = true;
            if (viewer->images.shared) {
                std::lock_guard<std::mutex> lock(viewer->images.shared->mutex);
                viewer->images.shared->notifyWindow = nullptr;  // no download posts to the window gone
            }
        } else {
            delete viewer;
        }
    }
    return DefWindowProcW(window, message, wp, lp);
}

LRESULT CALLBACK DocWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    auto* viewer = reinterpret_cast<ViewerState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        viewer = static_cast<ViewerState*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        if (viewer) {
            viewer->docWindow = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(viewer));
        }
    }
    if (viewer && message == WM_NCDESTROY) {
        // The main window frees the record; it only forgets this window.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        viewer->docWindow = nullptr;
        return DefWindowProcW(window, message, wp, lp);
    }
    if (viewer)
        return Dispatch(window, message, wp, lp, [&] { return viewer->HandleDocMessage(message, wp, lp); });
    return DefWindowProcW(window, message, wp, lp);
}
