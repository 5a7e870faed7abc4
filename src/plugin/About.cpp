// About.cpp - the About window: its size from the measured description, its own modal loop, its window
// procedure (hover, the website link, the OK button) and its painting.
#include "plugin/About.h"

#include <shellapi.h>
#include <windowsx.h>

#include <vector>

#include "appearance/Color.h"
#include "appearance/Localize.h"
#include "layout/Paint.h"
#include "plugin/ViewerState.h"

#ifndef KESTRANA_VERSION
// This version is used only when the module's version resource cannot be read (see
// ShowAboutWindow).
#define KESTRANA_VERSION "0.0.0"
#endif
// Prefixing the empty wide literal makes the concatenated macro string a wide string.
const wchar_t kBuiltVersion[] = L"" KESTRANA_VERSION;

namespace {

// Sizes at 96 DPI: the client width, the margin around everything, the OK button.
constexpr int kAboutWidth = 440;
constexpr int kAboutMargin = 24;
constexpr int kOkWidth = 96;
constexpr int kOkHeight = 32;
// The OK button's top below the description: text start 88, the information box 16 below the description
// and 88 high, then 20.
constexpr int kOkTopBelowDescription = 212;
constexpr int kOkBottomMargin = 20;
// The description's start, and the information box.
constexpr int kDescriptionTop = 88;
constexpr int kInfoGap = 16;
constexpr int kInfoHeight = 88;
// The information box holds two rows of this height: 2 × 44 = 88.
constexpr int kInfoRowHeight = 44;

// The immersive dark title bar of the desktop window manager, and its older number before Windows 10 20H1.
constexpr DWORD kDwmDarkTitleBar = 20;
constexpr DWORD kDwmDarkTitleBarOld = 19;

// The product name is shown in the title bar and the heading. The address is opened by a click on
// the website text.
const wchar_t kProductName[] = L"Kestrana";
const wchar_t kDeveloperText[] = L"The Kestrana developers";
const wchar_t kWebsiteText[] = L"kestrana.example";
const wchar_t kWebsiteAddress[] = L"https://kestrana.example/";

// The icon glyph of the tile.
constexpr wchar_t kTileGlyph = 0xE8A5;

// Owns a GDI font and deletes it when the scope ends. Copying is disabled so the font is deleted
// exactly once.
struct FontHolder {
    HFONT font = nullptr;
    explicit FontHolder(HFONT f) : font(f) {}
    ~FontHolder() {
        if (font) DeleteObject(font);
    }
    FontHolder(const FontHolder&) = delete;
    FontHolder& operator=(const FontHolder&) = delete;
};

// GetDC with a null window gives the screen DC, which ShowAboutWindow uses for measuring. The DC
// is released when the holder goes out of scope.
struct WindowDC {
    HWND window;
    HDC dc;
    explicit WindowDC(HWND w) : window(w), dc(GetDC(w)) {}
    ~WindowDC() {
        if (dc) ReleaseDC(window, dc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
};

// The desktop window manager is asked through a late-bound call: it is not there on every system.
using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// The library is loaded only from the system directory. If setting the current attribute fails,
// the older attribute number is tried. Any other failure leaves the default title bar, and the
// library is freed either way.
void RequestDarkTitleBar(HWND window, bool dark) {
    HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dwm) return;
    auto set = reinterpret_cast<DwmSetWindowAttributeFn>(
        reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    if (set) {
        const BOOL value = dark ? TRUE : FALSE;
        if (FAILED(set(window, kDwmDarkTitleBar, &value, sizeof(value)))) {
            set(window, kDwmDarkTitleBarOld, &value, sizeof(value));
        }
    }
    FreeLibrary(dwm);
}

int Scaled(const ViewerState& viewer, int value) { return ScaleForDpi(value, viewer.appearance.dpi); }

bool Inside(const RECT& rect, POINT p) { return PtInRect(&rect, p) != FALSE; }

// This is null before WM_NCCREATE stores the record and after WM_NCDESTROY clears it.
AboutWindow* RecordOf(HWND window) { return reinterpret_cast<AboutWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

// The viewer's record lives as long as its main window; a viewer destroyed meanwhile ends the window.
bool ViewerAlive(const AboutWindow& about) { return IsWindow(about.mainWindow) && FindViewerState(about.mainWindow); }

// Only sets the flag: the window itself is destroyed by ShowAboutWindow after its loop sees the
// flag.
void Close(AboutWindow& about) {
    about.closed = true;
    // Wakes the loop when the close came as a sent message.
    PostMessageW(about.window, WM_NULL, 0, 0);
}

// hot is 0 for nothing, 1 for the link and 2 for the OK button. The window is repainted only when
// this changes. Leave tracking is requested so that WM_MOUSELEAVE can clear the highlight.
void OnMouseMove(AboutWindow& about, POINT p) {
    const int hot = Inside(about.linkRect, p) ? 1 : Inside(about.okRect, p) ? 2 : 0;
    if (hot == about.hot) return;
    about.hot = hot;
    InvalidateRect(about.window, nullptr, FALSE);
    TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, about.window, 0};
    TrackMouseEvent(&track);
}

// Acts on button release. A press that starts elsewhere still counts if it is released inside.
void OnLeftButtonUp(AboutWindow& about, POINT p) {
    if (Inside(about.linkRect, p)) {
        ShellExecuteW(about.window, L"open", kWebsiteAddress, nullptr, nullptr, SW_SHOWNORMAL);
    } else if (Inside(about.okRect, p)) {
        Close(about);
    }
}

}  // namespace

std::wstring ModuleVersionText(HMODULE module) {
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // VS_VERSION_INFO
    if (!resource) return std::wstring();
    HGLOBAL loaded = LoadResource(module, resource);
    const DWORD size = SizeofResource(module, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data || size == 0) return std::wstring();
    // The version block is read from a copy, as VerQueryValue may write into the block it reads.
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(data),
                                    static_cast<const unsigned char*>(data) + size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // Rejects a missing fixed-info block, one shorter than the structure, or one without the
    // fixed-info signature.
    if (!VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != 0xFEEF04BD) {
        return std::wstring();
    }
    std::wstring text = std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." +
                        std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
                        std::to_wstring(HIWORD(info->dwFileVersionLS));
    if (LOWORD(info->dwFileVersionLS) != 0) text += L"." + std::to_wstring(LOWORD(info->dwFileVersionLS));
    return text;
}

// The window is made modal by disabling the owner and running its own message loop until closed.
// The AboutWindow record lives in this stack frame and the window points to it, so the window is
// destroyed before this returns.
void ViewerState::ShowAboutWindow() {
    // The root ancestor is disabled, which blocks the whole top-level window and not only the
    // viewer's child.
    HWND owner = GetAncestor(mainWindow, GA_ROOT);
    AboutWindow about;
    about.viewer = this;
    about.mainWindow = mainWindow;
    about.description = Localize(
        L"Zeigt Markdown-Dokumente im Lister von Total Commander formatiert an \x2013 mit Tabellen, Code, Bildern "
        L"und Links \x2013 oder als Quelltext mit Syntaxhervorhebung.",
        L"Shows Markdown documents in Total Commander's Lister, formatted with tables, code, images and links "
        L"\x2013 or as source code with syntax highlighting.");
    std::wstring version = ModuleVersionText(PluginInstance());
    about.version = L"Version " + (version.empty() ? std::wstring(kBuiltVersion) : version);

    // The description's height is measured with DT_CALCRECT at the client width minus both
    // margins, on the screen DC with the UI font. The previous font is restored before the DC is
    // released, and 4 scaled pixels of slack are added.
    const int width = Scaled(*this, kAboutWidth);
    {
        WindowDC screen(nullptr);
        RECT measure = {0, 0, width - 2 * Scaled(*this, kAboutMargin), 0};
        HGDIOBJ previous = SelectObject(screen.dc, appearance.uiFont);
        DrawTextW(screen.dc, about.description.c_str(), int(about.description.size()), &measure,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(screen.dc, previous);
        about.descriptionHeight = int(measure.bottom - measure.top) + Scaled(*this, 4);
    }
    // The OK button sits right-aligned at the margin, below the description and the information
    // box.
    const int okTop = Scaled(*this, kOkTopBelowDescription) + about.descriptionHeight;
    about.okRect = RECT{width - Scaled(*this, kOkWidth + kAboutMargin), okTop, width - Scaled(*this, kAboutMargin),
                        okTop + Scaled(*this, kOkHeight)};

    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME;
    // AdjustWindowRectEx grows the wanted client size to the outer window size, so the client area
    // is exactly width by the OK button's bottom plus margin.
    RECT frame = {0, 0, width, about.okRect.bottom + Scaled(*this, kOkBottomMargin)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
    RECT ownerRect = {0, 0, 0, 0};
    if (owner) GetWindowRect(owner, &ownerRect);
    // The window is centred over the owner's screen rectangle.
    const int x = ownerRect.left + (ownerRect.right - ownerRect.left - frameWidth) / 2;
    const int y = ownerRect.top + (ownerRect.bottom - ownerRect.top - frameHeight) / 2;

    const std::wstring title = std::wstring(Localize(L"\x00DC"
                                                     L"ber ",
                                                     L"About ")) +
                               kProductName;
    // The record's address is passed as the creation parameter, and AboutWndProc stores it at
    // WM_NCCREATE.
    HWND window = CreateWindowExW(exStyle, kAboutClassName, title.c_str(), style, x, y, frameWidth, frameHeight, owner,
                                  nullptr, PluginInstance(), &about);
    // On failure nothing has been disabled yet, so returning is enough.
    if (!window) return;
    RequestDarkTitleBar(window, appearance.dark);

    // Copies of what is needed once the loop ends: a message dispatched by the loop may destroy the viewer.
    HWND main = mainWindow;
    HWND doc = docWindow;
    if (owner) EnableWindow(owner, FALSE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);

    MSG msg;
    while (!about.closed) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // A return of 0 means WM_QUIT was taken. It is posted again so the outer loop also sees it
        // and ends.
        if (got == 0) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (got == -1) break;
        // These keys close the window from any window of the thread, before dispatch, so no
        // control can consume them.
        if (msg.message == WM_KEYDOWN &&
            (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE || msg.wParam == VK_SPACE)) {
            about.closed = true;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // Checked after every dispatched message, because that message may have destroyed the
        // viewer.
        if (!ViewerAlive(about)) about.closed = true;
    }

    // The owner is enabled before the window is destroyed, so activation can return to it rather
    // than to another application.
    if (owner) EnableWindow(owner, TRUE);
    DestroyWindow(window);
    if (owner) SetActiveWindow(owner);
    // Focus goes back to the document window only if the same viewer is still registered for the
    // saved main window.
    if (IsWindow(main) && FindViewerState(main) == this && IsWindow(doc)) SetFocus(doc);
}

// Draws the background, the tile, the heading, the description, the information box and the OK
// button, in that order. The link's hit rectangle is set here from the measured text, so mouse
// handling uses the rectangle from the last paint.
void AboutWindow::Paint(HDC hdc, const RECT& client) {
    const Appearance& look = viewer->appearance;
    const int w = client.right - client.left;
    auto s = [&](int value) { return Scaled(*viewer, value); };
    FillSolidRect(hdc, client, look.barBackground);

    const RECT tile = {s(24), s(24), s(72), s(72)};
    FillRoundRect(hdc, tile, s(8), look.accent, look.accent);
    LOGFONTW iconLog = {};
    // The tile glyph uses a copy of the icon font at twice the height, deleted when this block
    // ends.
    if (look.iconFont && GetObjectW(look.iconFont, sizeof(iconLog), &iconLog)) {
        iconLog.lfHeight *= 2;
        FontHolder bigIcon(CreateFontIndirectW(&iconLog));
        if (bigIcon.font) DrawGlyph(hdc, kTileGlyph, tile, look.onAccent, bigIcon.font);
    }

    const UINT line = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    DrawTextColored(hdc, kProductName, RECT{s(88), s(24), w - s(24), s(48)}, look.text, look.titleFont, line);
    DrawTextColored(hdc, version, RECT{s(88), s(48), w - s(24), s(68)}, look.secondaryText, look.uiFont, line);
    DrawTextColored(hdc, description,
                    RECT{s(24), s(kDescriptionTop), w - s(24), s(kDescriptionTop) + descriptionHeight},
                    look.secondaryText, look.uiFont, DT_WORDBREAK | DT_NOPREFIX);

    // The information box starts 16 below the description and is split into two 44-high rows by a
    // line at its middle.
    const int t = s(kDescriptionTop) + descriptionHeight + s(kInfoGap);
    FillRoundRect(hdc, RECT{s(24), t, w - s(24), t + s(kInfoHeight)}, s(6), look.groupFill, look.separator);
    DrawHLine(hdc, s(25), w - s(25), t + s(kInfoRowHeight), look.separator);

    DrawTextColored(hdc, Localize(L"Entwickler", L"Developer"), RECT{s(40), t, s(150), t + s(44)}, look.secondaryText,
                    look.uiFont, line);
    DrawTextColored(hdc, kDeveloperText, RECT{s(154), t, w - s(40), t + s(44)}, look.text, look.uiFontSemibold, line);
    DrawTextColored(hdc, L"Website", RECT{s(40), t + s(44), s(150), t + s(88)}, look.secondaryText, look.uiFont, line);
    DrawTextColored(hdc, kWebsiteText, RECT{s(154), t + s(44), w - s(40), t + s(88)}, look.accent, look.uiFont, line);
    // The link area covers the text's measured width and the band 56 to 76 below the box top,
    // inside the second row.
    linkRect = RECT{s(154), t + s(56), s(154) + MeasureTextWidth(hdc, kWebsiteText, look.uiFont), t + s(76)};
    if (hot == 1) DrawHLine(hdc, linkRect.left, linkRect.right, linkRect.bottom - 1, look.accent);

    // The OK button's border is the raised fill blended toward the text colour: 10% in dark mode,
    // 15% otherwise.
    const COLORREF border = BlendColor(look.raisedFill, look.text, look.dark ? 0.1 : 0.15);
    FillRoundRect(hdc, okRect, s(4), hot == 2 ? look.hoverFill : look.raisedFill, border);
    DrawTextColored(hdc, L"OK", okRect, look.text, look.uiFont, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
}

LRESULT CALLBACK AboutWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    AboutWindow* about = RecordOf(window);
    // Messages that arrive before WM_NCCREATE find no record and go to the default procedure.
    if (message == WM_NCCREATE) {
        about = static_cast<AboutWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        if (about) {
            about->window = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(about));
        }
    }
    if (!about) return DefWindowProcW(window, message, wp, lp);
    // Exceptions are not let out of the window procedure. A failed message falls through to
    // default processing.
    try {
        switch (message) {
            case WM_PAINT: {
                BufferedPaint paint;
                HDC hdc = paint.Begin(window);
                // Painting is skipped once the viewer is gone, because Paint reads the viewer's
                // appearance.
                if (ViewerAlive(*about)) about->Paint(hdc, paint.client);
                paint.End();
                return 0;
            }
            case WM_SETCURSOR:
                // The hand cursor is shown only while the link is hot; elsewhere the default
                // cursor handling applies.
                if (about->hot == 1) {
                    SetCursor(LoadCursorW(nullptr, IDC_HAND));
                    return 1;
                }
                break;
            // Background erasing is suppressed because the buffered paint covers the whole client
            // area.
            case WM_ERASEBKGND: return 1;
            case WM_MOUSEMOVE: OnMouseMove(*about, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
            case WM_LBUTTONUP: OnLeftButtonUp(*about, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
            // The close button and the system menu only set the flag, so destruction stays with
            // ShowAboutWindow.
            case WM_CLOSE: Close(*about); return 0;
            case WM_MOUSELEAVE:
                about->hot = 0;
                InvalidateRect(window, nullptr, FALSE);
                return 0;
            // Clearing the pointer stops later messages from reaching the stack record after
            // ShowAboutWindow returns.
            case WM_NCDESTROY: SetWindowLongPtrW(window, GWLP_USERDATA, 0); break;
            default: break;
        }
    } catch (...) {
        // Painting may run out of memory; the window then shows what it has.
    }
    return DefWindowProcW(window, message, wp, lp);
}
