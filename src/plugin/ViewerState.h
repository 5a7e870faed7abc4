// ViewerState.h - the state of one Lister window showing a document: its three windows, appearance,
// settings, the loaded file with its Document and Layout, the image cache, and every piece of interaction
// state (scroll position, selection, text cursor, hover, tool buttons).
//
// The record is made on the heap by the viewer's creation, owned by its main window ("KestranaMain") and
// freed when that window is destroyed. Its operations are spread over the plug-in's files: creation and the
// window procedures (ViewerState.cpp), settings (Settings.cpp), render style and fonts (ViewerStyle.cpp),
// loading and layout (Loading.cpp), the main window (MainWindow.cpp) with its bars (Bars.cpp), the document
// window (DocumentWindow.cpp), hover and tooltips (Hover.cpp), the keyboard and text cursor (Keyboard.cpp),
// the clipboard (Clipboard.cpp), links (Links.cpp) and find (Find.cpp).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "appearance/Appearance.h"
#include "appearance/Theme.h"
#include "document/Document.h"
#include "images/ImageCache.h"
#include "layout/Layout.h"

// Kind of the loaded file, chosen by its extension.
enum class DocKind : uint8_t { Markdown = 0, Notebook = 1, Gemtext = 2 };

// Where the tool buttons stand (setting Buttons).
enum class ButtonsPlacement : int { Hidden = 0, Top = 1, Bottom = 2 };

enum class ToolButtonKind : int {
    Preview = 1,
    Code = 2,
    About = 3,
    WrapToggle = 4,
    WebImagesToggle = 5,
    AlignLeft = 6,
    AlignRight = 7
};

struct ToolButton {
    ToolButtonKind kind = ToolButtonKind::About;
    int glyph = 0;  // code point of the icon face, 0 = none
    std::wstring label;
    RECT rect = {0, 0, 0, 0};  // main-window client coordinates
};

// The private message a finished web download posts to the main window.
constexpr UINT kPictureArrivedMessage = 0x8001;

// The classes of the viewer's windows.
extern const wchar_t kMainClassName[];
extern const wchar_t kDocClassName[];
extern const wchar_t kAboutClassName[];

// Timers of the document window.
constexpr UINT_PTR kDragScrollTimer = 1;
constexpr UINT_PTR kCaretBlinkTimer = 2;
// Timer of the main window: the layout that shows the web pictures arrived since the last one.
constexpr UINT_PTR kPictureLayoutTimer = 3;
// Arrived web pictures wait at most this long for the layout that shows them; later arrivals join it.
constexpr ULONGLONG kPictureLayoutIntervalMs = 250;
// Between layouts for arrivals pass at least this many times the last layout's own time, so that laying
// out a long document for its pictures takes at most a third of the UI thread.
constexpr ULONGLONG kPictureLayoutSpacing = 2;
// A layout that left pictures undecoded (past its decoding ceilings, ImageCache.h) is followed by another
// after this long, or after as long as it took itself, so that the UI thread stays half free meanwhile.
constexpr ULONGLONG kDeferredPictureLayoutMs = 50;

struct ViewerState {
    HWND mainWindow = nullptr;
    HWND listerWindow = nullptr;
    HWND docWindow = nullptr;
    Appearance appearance;
    bool hostDark = false;
    int theme = 0;  // ThemeMode
    std::wstring lightScheme;
    std::wstring darkScheme;
    std::shared_ptr<Scheme> scheme;
    int view = 0;  // 0 preview, 1 source view
    bool wrap = true;
    int sourceAlign = 0;  // Alignment: Default (left) or Right
    bool alignButtons = false;
    bool webImages = false;
    int paperSize = 9;
    bool printPageNumbers = true;
    int printMargins[4] = {-1, -1, -1, -1};  // left, top, right, bottom in thousandths of an inch
    int zoom = 100;
    int fontSize = 14;
    std::wstring textFont;
    std::wstring codeFont;
    int codeFontSize = 0;
    std::wstring rtlFont;
    int rtlFontSize = 0;
    DocKind docKind = DocKind::Markdown;
    std::wstring path;
    std::wstring directory;
    std::wstring encodingName;
    std::wstring sourceLanguage;
    SharedText text;  // the file as decoded; the document shares its units
    Document document;
    std::vector<char> expanded;
    ImageCache images;
    Layout layout;
    int laidOutWidth = -1;
    unsigned relayouts = 0;         // full layouts made since the viewer was created
    ULONGLONG lastLayoutEnd = 0;    // GetTickCount64 when the last one ended
    ULONGLONG lastLayoutTicks = 0;  // how long it took
    bool picturesArrived = false;   // web pictures arrived that no layout has shown yet
    bool picturesDeferred = false;  // the last layout left pictures for a later one to decode
    bool pictureTimerSet = false;   // kPictureLayoutTimer will lay them out
    bool inScrollInfo = false;
    int scrollX = 0;
    int scrollY = 0;
    int selAnchor = 0;
    int caret = 0;
    bool mouseDown = false;
    bool dragging = false;
    bool dragScrolling = false;  // the auto-scroll timer of a drag runs
    bool textCursorMode = false;
    bool caretOn = true;
    int caretX = 0;
    POINT pressPoint = {0, 0};
    int pressedLinkId = -1;
    int hoverLinkId = -1;
    std::wstring statusLink;
    HWND tooltip = nullptr;
    std::wstring tooltipText;
    std::vector<ToolButton> buttons;
    int hotButton = -1;
    int pressedButton = -1;
    bool trackingLeave = false;
    RECT topBarRect = {0, 0, 0, 0};
    RECT statusBarRect = {0, 0, 0, 0};
    int buttonsPlacement = int(ButtonsPlacement::Top);
    // A print job runs (Print.cpp). It pumps the thread's messages between pages, so the main window may
    // be destroyed meanwhile: the record is then freed when the job ends, not with the window.
    bool printing = false;
    bool closedWhilePrinting = false;

    ViewerState();
    ~ViewerState();
    ViewerState(const ViewerState&) = delete;
    ViewerState& operator=(const ViewerState&) = delete;

    // Creation and windows (ViewerState.cpp).
    bool Create(HWND lister, int showFlags);

    // Settings (Settings.cpp).
    void LoadSettings();
    void SaveSettings() const;

    // Render style, scheme and dark mode (ViewerStyle.cpp).
    int SideMargin() const;
    void ChooseDocumentFont(int which);
    void ApplyScheme();
    void ApplyDarkMode(bool dark);

    // Loading and layout (Loading.cpp).
    bool LoadFile(const std::wstring& filePath);
    void Relayout(bool keepPosition);
    void UpdateScrollBars();

    // Main window (MainWindow.cpp).
    LRESULT HandleMainMessage(UINT message, WPARAM wp, LPARAM lp);
    void OnPictureArrived();
    void ShowAboutWindow();

    // Tool buttons and status bar (Bars.cpp).
    void LayoutButtons();
    bool IsButtonVisible(ToolButtonKind kind) const;
    int HitTestButton(POINT point) const;
    void RunButtonCommand(ToolButtonKind kind);
    void PaintBars(HDC hdc, const RECT& client);
    void OnMainMouseMove(POINT point);
    void OnMainButtonDown(POINT point);
    void OnMainButtonUp(POINT point);
    void OnMainMouseLeave();

    // Document window (DocumentWindow.cpp).
    LRESULT HandleDocMessage(UINT message, WPARAM wp, LPARAM lp);
    void ScrollTo(int x, int y);
    POINT ClientToDocument(POINT client) const;
    void ScrollRectIntoView(const RECT& rect);
    void ScrollToY(int y);
    void SetZoom(int percent);
    void SetView(int newView);
    void PaintDocument(HDC hdc, const RECT& client);
    int TopMargin() const;
    int ScrollLine() const;
    RECT DocClientRect() const;
    void RepaintDocument() const;
    void RepaintMain() const;
    void ShowContextMenu(POINT screen);

    // Hover and tooltips (Hover.cpp).
    void UpdateHover(POINT client);
    void ShowHoverInfo(int linkId, const std::wstring& title);
    void SetTooltipText(const std::wstring& text);

    // Keyboard and text cursor (Keyboard.cpp).
    bool HandleShortcut(UINT key);
    bool HandleCaretKey(UINT key);
    void HandleDocKeyDown(WPARAM wp, LPARAM lp);
    void ToggleTextCursor();
    void PlaceCaret(bool keepX, bool keepAnchor);
    void StartCaretBlink();

    // Clipboard (Clipboard.cpp), links (Links.cpp) and find (Find.cpp).
    void CopySelection();
    void ActivateLink(int linkId);
    void OpenLink(const std::wstring& target);
    void OpenLinkedFile(const std::wstring& target);
    bool SearchText(const std::wstring& pattern, int flags);
    int Print(const RECT* margins);
    int PrintJob(const RECT* margins);
};

// The viewer of a plug-in main window; none for any other window.
ViewerState* FindViewerState(HWND window);

// Registers the three window classes once per process.
void RegisterViewerClasses();
void UnregisterViewerClasses();

// The plug-in's own module: the DLL when the module entry has stored it, otherwise the module that holds
// this code (a test program linking the viewer directly).
HINSTANCE PluginInstance();
void SetPluginInstance(HINSTANCE instance);

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
LRESULT CALLBACK DocWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);

// Scales a size given at 96 DPI.
inline int ScaleForDpi(int value, int dpi) { return MulDiv(value, dpi, 96); }
