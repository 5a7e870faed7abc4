/*
 * Drives a Lister plug-in DLL from one-line text commands and reports each result as a string.
 * OpenHost loads the DLL, resolves its exports, redirects some of its imports so that shell
 * launches are recorded instead of run and file calls on remote or device paths fail, reads its
 * detect string and registers the host window class. RunHostCommand splits a line into words, runs
 * a modal-window answerer thread for the length of the command, and RunCommand dispatches on the
 * first word. Input is sent from a second thread while the calling thread keeps dispatching
 * messages. Events, questions and shell calls pile up on the host until the matching command reads
 * and clears them, and CloseHost tears the windows down before it frees the DLL.
 */
#include "ListerHost.h"

#include <shellapi.h>

#include <algorithm>
#include <cwctype>
#include <sstream>

#include "GdiCount.h"
#include "common/ScopedWin.h"
#include "document/TextFile.h"
#include "PngFile.h"

namespace {

// Registered once by OpenHost and used by EnsureWindow for every host window.
const wchar_t kHostClass[] = L"KestranaListerHost";

// Pauses between the steps of a synthetic drag, so that the window sees each move as its own message.
constexpr int kDragStepMs = 15;
// A drag moves in this many equal steps: dragging from 0 0 to 80 40 passes through 10 5, 20 10 and
// so on, ending at 80 40.
constexpr int kDragSteps = 8;
// How long input may take to arrive after it was sent, and how long the loop must be quiet after it.
constexpr int kInputIdleMs = 30;
// How often the modal windows of the process are looked for while a command runs.
constexpr int kModalPollMs = 20;
// How long a modal window may take to reach its message loop before it is answered all the same.
constexpr int kModalSettleMs = 2000;

// A top-down 32-bit DIB selected into a memory DC, so the pixels can be read through bits. A
// failed step leaves bits null, and callers check that before use.
struct MemoryBitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
    MemoryBitmap(int width, int height) {
        dc = CreateCompatibleDC(nullptr);
        if (!dc) return;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // A negative height makes row 0 the top row, so bits starts at client pixel 0,0.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap) previous = SelectObject(dc, bitmap);
    }
    ~MemoryBitmap() {
        // The earlier object goes back into the DC first, because a bitmap still selected into a
        // DC cannot be deleted.
        if (previous) SelectObject(dc, previous);
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
};

// Opens the clipboard for the life of the object, trying up to 20 times 10 ms apart, so for about
// 200 ms at most. Callers must check open before they touch the clipboard.
struct Clipboard {
    bool open = false;
    explicit Clipboard(HWND owner) {
        // Another program may hold the clipboard for a moment.
        for (int attempt = 0; attempt < 20 && !open; ++attempt) {
            open = OpenClipboard(owner) != FALSE;
            if (!open) Sleep(10);
        }
    }
    ~Clipboard() {
        if (open) CloseClipboard();
    }
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;
};

// Whitespace-separated words. A blank line gives an empty vector, which RunHostCommand treats as
// no command.
std::vector<std::wstring> SplitWords(const std::wstring& text) {
    std::vector<std::wstring> words;
    std::wistringstream in(text);
    std::wstring word;
    while (in >> word) words.push_back(word);
    return words;
}

// The text after the first `count` words of the line, without its leading spaces.
std::wstring RestAfterWords(const std::wstring& line, int count) {
    // Skips each word and the gap after it. For "load dark C:\a b.txt" with count 2, the result is
    // "C:\a b.txt", inner spaces kept. A line with no more than count words gives an empty string.
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        pos = line.find_first_not_of(L" \t", pos);
        if (pos == std::wstring::npos) return std::wstring();
        pos = line.find_first_of(L" \t", pos);
        if (pos == std::wstring::npos) return std::wstring();
    }
    pos = line.find_first_not_of(L" \t", pos);
    return pos == std::wstring::npos ? std::wstring() : line.substr(pos);
}

bool HasWord(const std::vector<std::wstring>& words, const wchar_t* word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Reads leading decimal digits and ignores what follows: "12px" gives 12, while "x" or an empty
// string gives the fallback.
int ToInt(const std::wstring& text, int fallback = 0) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    return end == text.c_str() ? fallback : int(value);
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = wchar_t(std::towupper(c));
    return text;
}

// Whether the detect string names the file's extension in one of its EXT="..." terms.
bool DetectAccepts(const std::string& detect, const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    const size_t dot = path.find_last_of(L'.');
    // A dot before the last separator belongs to a folder name: "C:\a.b\file" has no extension and
    // is refused.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return false;
    const std::wstring extension = Upper(path.substr(dot + 1));
    // Each byte is widened on its own, so only ASCII detect text compares meaningfully. With
    // detect EXT="TXT" | EXT="MD", "notes.md" is accepted and "notes.doc" is refused.
    const std::wstring wide = Upper(std::wstring(detect.begin(), detect.end()));
    size_t pos = 0;
    while ((pos = wide.find(L"EXT=\"", pos)) != std::wstring::npos) {
        pos += 5;
        const size_t close = wide.find(L'"', pos);
        if (close == std::wstring::npos) break;
        if (wide.compare(pos, close - pos, extension) == 0) return true;
        pos = close + 1;
    }
    return false;
}

// Null while the active slot has no ListerWindow yet; the window command keeps active inside the
// array.
ListerWindow* Active(ListerHost& host) { return host.windows[host.active].get(); }

// Clears pluginWindow before calling the plug-in's close, so a reentered HostWndProc no longer
// forwards size or focus to the window being closed.
void CloseViewer(ListerWindow& lister) {
    if (lister.pluginWindow) {
        const HWND plugin = lister.pluginWindow;
        lister.pluginWindow = nullptr;
        lister.host->closeWindow(plugin);
    }
}

// Steps through the files list like Lister's N and P keys, and does nothing without a plug-in
// window or a list.
void LoadNeighbour(ListerWindow& lister, int delta) {
    ListerHost& host = *lister.host;
    if (!lister.pluginWindow || lister.files.empty()) return;
    const long long next = static_cast<long long>(lister.current) + delta;
    if (next < 0 || next >= static_cast<long long>(lister.files.size())) return;  // Lister stops at the ends
    // current moves even when the file is then refused, so the next step goes on from the refused
    // file. With 3 files and current 2, delta +1 gives 3 and nothing changes.
    lister.current = size_t(next);
    const std::wstring& path = lister.files[lister.current];
    if (!DetectAccepts(host.detect, path)) {
        host.events.push_back(L"next " + std::to_wstring(lister.current) + L" refused");
        return;
    }
    const int result = host.loadNext(lister.window, lister.pluginWindow, path.c_str(), lister.showFlags);
    host.events.push_back(L"next " + std::to_wstring(lister.current) + L" " + std::to_wstring(result));
}

// Finds its ListerWindow in GWLP_USERDATA, stored from the create parameter at WM_NCCREATE.
// Messages that arrive before it is stored go straight to DefWindowProcW.
LRESULT CALLBACK HostWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    auto* lister = reinterpret_cast<ListerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        lister = static_cast<ListerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(lister));
    }
    if (!lister) return DefWindowProcW(window, message, wp, lp);
    switch (message) {
        case WM_SIZE:
            // The plug-in's window always fills the whole client area of the host window.
            if (lister->pluginWindow) MoveWindow(lister->pluginWindow, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
            return 0;
        case WM_SETFOCUS:
            if (lister->pluginWindow) SetFocus(lister->pluginWindow);
            return 0;
        case WM_KEYDOWN:
            // Keys the plug-in does not use come back here, as Lister's own keys.
            lister->host->events.push_back(L"key " + std::to_wstring(wp));
            // N and P step through the files list; Escape closes only the plug-in's window, and
            // the host window stays.
            if (wp == 'N') {
                LoadNeighbour(*lister, 1);
            } else if (wp == 'P') {
                LoadNeighbour(*lister, -1);
            } else if (wp == VK_ESCAPE && lister->pluginWindow) {
                CloseViewer(*lister);
                lister->host->events.push_back(L"closed");
            }
            return 0;
        case WM_CLOSE:
            CloseViewer(*lister);
            DestroyWindow(window);
            return 0;
        // The last message a window gets. Clearing both handles lets EnsureWindow create a new
        // window for the same slot, and makes commands report that there is no window.
        case WM_NCDESTROY:
            lister->window = nullptr;
            lister->pluginWindow = nullptr;
            break;
    }
    return DefWindowProcW(window, message, wp, lp);
}

// Creates the slot's ListerWindow on first use, and a host window when it has none or its window
// was destroyed. Returns false only when CreateWindowExW fails.
bool EnsureWindow(ListerHost& host) {
    std::unique_ptr<ListerWindow>& slot = host.windows[host.active];
    if (!slot) {
        slot = std::make_unique<ListerWindow>();
        slot->host = &host;
    }
    // An existing window is reused unchanged; only a new one gets the options' size.
    if (slot->window) return true;
    RECT rect = {0, 0, host.options.width, host.options.height};
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    AdjustWindowRect(&rect, style, FALSE);
    // Each slot is offset so the windows do not cover each other exactly: slot 2 opens at 80 80.
    const int offset = 30 * host.active;
    slot->window = CreateWindowExW(0, kHostClass, L"Lister", style | (host.options.visible ? WS_VISIBLE : 0),
                                   20 + offset, 20 + offset, rect.right - rect.left, rect.bottom - rect.top,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), slot.get());
    if (!slot->window) return false;
    SetForegroundWindow(slot->window);
    // Lets creation and activation finish before the caller sends input or loads a file.
    PumpMessages(kInputIdleMs);
    return true;
}

// Sends input from a second thread while this one runs its message loop.
struct InputBatch {
    // Every Add function pushes one entry onto each vector, so pauses[i] always belongs to
    // inputs[i].
    std::vector<INPUT> inputs;
    std::vector<int> pauses;  // milliseconds after each input
};

// Runs on the worker thread and sends the inputs one at a time, so the pauses fall between them.
DWORD WINAPI SendBatch(void* parameter) {
    auto* batch = static_cast<InputBatch*>(parameter);
    for (size_t i = 0; i < batch->inputs.size(); ++i) {
        SendInput(1, &batch->inputs[i], sizeof(INPUT));
        if (batch->pauses[i] > 0) Sleep(DWORD(batch->pauses[i]));
    }
    return 0;
}

// The thread that owns the windows must keep dispatching messages while the input arrives and
// during the pauses, so the sending happens on another thread while this one pumps.
void RunBatch(ListerWindow& lister, InputBatch& batch) {
    if (GetForegroundWindow() != lister.window) SetForegroundWindow(lister.window);
    const HWND focus = GetFocus();
    // Focus is moved to the plug-in only when it is not already on the plug-in's window or one of
    // its children, so a focused child keeps the focus.
    if (lister.pluginWindow && (!focus || (focus != lister.pluginWindow && !IsChild(lister.pluginWindow, focus)))) {
        SetFocus(lister.pluginWindow);
    }
    // batch stays alive for the whole thread, because this function returns only after the thread
    // handle signals.
    HANDLE thread = CreateThread(nullptr, 0, SendBatch, &batch, 0, nullptr);
    if (!thread) return;
    for (;;) {
        const DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        // Any result other than a waiting message ends the loop: the thread has finished, or the
        // wait failed.
        if (wait != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    CloseHandle(thread);
    // Lets messages caused by the last input arrive and be handled before the command returns.
    PumpMessages(kInputIdleMs);
}

// Sends a virtual key with its scan code. Without the extended flag, the navigation, Insert,
// Delete and Apps keys would be taken for their numeric keypad twins.
void AddKey(InputBatch& batch, WORD vk, bool up, int pause = 0) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    const bool extended = (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_APPS;
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    batch.inputs.push_back(input);
    batch.pauses.push_back(pause);
}

// Called with up false before the main input and up true after it. The order is ctrl, shift, alt
// both times.
void AddModifiers(InputBatch& batch, const std::vector<std::wstring>& words, bool up) {
    if (HasWord(words, L"ctrl")) AddKey(batch, VK_CONTROL, up);
    if (HasWord(words, L"shift")) AddKey(batch, VK_SHIFT, up);
    if (HasWord(words, L"alt")) AddKey(batch, VK_MENU, up);
}

// Moves the pointer to a client point of the top-level window, in the normalised absolute coordinates.
void AddMove(InputBatch& batch, HWND window, int x, int y, int pause = 0) {
    POINT point = {x, y};
    ClientToScreen(window, &point);
    const int width = std::max(1, GetSystemMetrics(SM_CXSCREEN));
    const int height = std::max(1, GetSystemMetrics(SM_CYSCREEN));
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // The screen maps to 0 to 65535, rounded up. On a screen 1920 wide, x 960 gives
    // (960*65536+1919)/1920, which is 32768.
    input.mi.dx = LONG((static_cast<long long>(point.x) * 65536 + width - 1) / width);
    input.mi.dy = LONG((static_cast<long long>(point.y) * 65536 + height - 1) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    batch.inputs.push_back(input);
    batch.pauses.push_back(pause);
}

// A mouse input without the move flag acts at the spot the last AddMove put the pointer. data
// carries the wheel delta.
void AddMouse(InputBatch& batch, DWORD flags, DWORD data = 0, int pause = 0) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    batch.inputs.push_back(input);
    batch.pauses.push_back(pause);
}

// Tries the names table first, then a single letter or digit, then f1 to f12, then a decimal
// virtual-key number from 1 to 255. Anything else gives -1.
int KeyFromName(const std::wstring& name) {
    static const struct {
        const wchar_t* name;
        int vk;
    } kNames[] = {
        {L"esc", VK_ESCAPE},   {L"enter", VK_RETURN},     {L"tab", VK_TAB},        {L"space", VK_SPACE},
        {L"up", VK_UP},        {L"down", VK_DOWN},        {L"left", VK_LEFT},      {L"right", VK_RIGHT},
        {L"pgup", VK_PRIOR},   {L"pgdn", VK_NEXT},        {L"home", VK_HOME},      {L"end", VK_END},
        {L"insert", VK_INSERT}, {L"delete", VK_DELETE},   {L"plus", VK_OEM_PLUS},  {L"minus", VK_OEM_MINUS},
        {L"add", VK_ADD},      {L"subtract", VK_SUBTRACT}, {L"apps", VK_APPS},     {L"shift", VK_SHIFT},
        {L"ctrl", VK_CONTROL}, {L"backspace", VK_BACK},
    };
    for (const auto& entry : kNames) {
        if (name == entry.name) return entry.vk;
    }
    // Upper-case letters and digits are their own virtual-key codes, so "a" gives 'A'.
    if (name.size() == 1 && std::iswalnum(name[0])) return int(std::towupper(name[0]));
    if (name.size() >= 2 && name[0] == L'f' && std::iswdigit(name[1])) {
        const int n = ToInt(name.substr(1));
        if (n >= 1 && n <= 12) return VK_F1 + n - 1;
    }
    // "f13" is out of the F-key range, and "f13" parses as no number, so it gives -1; "13" gives
    // 13.
    const int vk = ToInt(name, -1);
    return vk > 0 && vk < 256 ? vk : -1;
}

// Returns "(clipboard busy)" when the clipboard cannot be opened, and an empty string when it
// holds no Unicode text.
std::wstring ReadClipboardText(HWND owner) {
    Clipboard clipboard(owner);
    if (!clipboard.open) return L"(clipboard busy)";
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data) return std::wstring();
    const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
    if (!text) return std::wstring();
    // The length is bounded by the memory block's size, so a text without a terminator is not read
    // past its block.
    std::wstring copy(text, wcsnlen(text, GlobalSize(data) / sizeof(wchar_t)));
    GlobalUnlock(data);
    return copy;
}

// The copy includes the terminating null. Returns false when the clipboard cannot be opened,
// emptied or given the data.
bool SetClipboardText(HWND owner, const std::wstring& text) {
    Clipboard clipboard(owner);
    if (!clipboard.open || !EmptyClipboard()) return false;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (!memory) return false;
    void* target = GlobalLock(memory);
    std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(target));
    GlobalUnlock(memory);
    // After SetClipboardData succeeds the system owns the memory, so it is freed only when the
    // call fails.
    if (!SetClipboardData(CF_UNICODETEXT, memory)) {
        GlobalFree(memory);
        return false;
    }
    return true;
}

// Saves the host window's client area as a PNG, at least 1 by 1 pixel.
bool Screenshot(HWND window, const std::wstring& path) {
    RECT client;
    GetClientRect(window, &client);
    const int width = std::max(1L, client.right), height = std::max(1L, client.bottom);
    MemoryBitmap canvas(width, height);
    if (!canvas.bits) return false;
    {
        ScopedGetDC source(window);
        if (!source.hdc || !BitBlt(canvas.dc, 0, 0, width, height, source.hdc, 0, 0, SRCCOPY)) return false;
    }
    // Finishes pending GDI work so that bits holds the copied pixels before they are encoded.
    GdiFlush();
    return SUCCEEDED(WritePngFile(path, canvas.bits, width, height));
}

// Answers the modal windows the plug-in opens over a Lister window while one command runs: a dialog gets
// the button of the answer, any other modal window (the plug-in's own) is closed. It runs in a thread of
// its own, as the command's thread is inside the modal window's loop then.
struct ModalAnswerer {
    // Only windows of this process are answered.
    DWORD process = GetCurrentProcessId();
    int answer = 0;              // IDNO or IDYES
    std::vector<WORD> menuKeys;  // the virtual keys a popup menu gets
    std::wstring menuKeyNames;
    bool menuAnswered = false;   // only the first menu: the keys may open its submenus
    std::vector<HWND> listers;   // the host's top-level windows: the owners of the plug-in's modal windows
    HANDLE stop = nullptr;       // set when the command is done
    // Polls come every kModalPollMs, so without this list a window still on screen would get a
    // second answer.
    std::vector<HWND> answered;  // windows given their answer already
    CRITICAL_SECTION lock;       // guards events and questions, which the command's thread takes as they come
    std::vector<std::wstring> events;
    std::vector<std::wstring> questions;
    ModalAnswerer() { InitializeCriticalSection(&lock); }
    ~ModalAnswerer() { DeleteCriticalSection(&lock); }
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;
};

// The answerer of the command running now, if any.
ModalAnswerer* g_answerer = nullptr;

// Moves the answers given so far to the events, so that they keep their order with what followed them.
void TakeModalEvents(std::vector<std::wstring>& events) {
    // The answerer thread appends under the lock at any time, so events are moved while holding
    // it.
    if (!g_answerer) return;
    EnterCriticalSection(&g_answerer->lock);
    events.insert(events.end(), g_answerer->events.begin(), g_answerer->events.end());
    g_answerer->events.clear();
    LeaveCriticalSection(&g_answerer->lock);
}

// EnumWindows callback for one top-level window. It always returns TRUE, so every window is looked
// at on each poll.
BOOL CALLBACK AnswerModalWindow(HWND window, LPARAM parameter) {
    auto& answerer = *reinterpret_cast<ModalAnswerer*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Hidden windows and windows of other processes are left alone.
    if (process != answerer.process || !IsWindowVisible(window)) return TRUE;
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (wcscmp(name, L"#32768") == 0) {
        // A popup menu runs its loop on the command's thread, reading the keyboard.
        if (answerer.menuAnswered) return TRUE;
        // Set before the keys go out, so later polls leave this menu and any submenu it opens
        // alone.
        answerer.menuAnswered = true;
        // SendInput from this thread lands in the foreground input queue that the menu's loop
        // reads. The pause after each key lets the menu read it before the next one.
        for (WORD vk : answerer.menuKeys) {
            for (bool up : {false, true}) {
                INPUT input = {};
                input.type = INPUT_KEYBOARD;
                input.ki.wVk = vk;
                input.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
                input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
                SendInput(1, &input, sizeof(INPUT));
            }
            Sleep(kModalPollMs);
        }
        EnterCriticalSection(&answerer.lock);
        answerer.events.push_back(L"menu: " + answerer.menuKeyNames);
        LeaveCriticalSection(&answerer.lock);
        return TRUE;
    }
    // Modal: its owner, a Lister window, is disabled while it shows.
    const HWND owner = GetWindow(window, GW_OWNER);
    const HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    // Answers only a window whose owner's root is disabled, is one of the host windows listed when
    // the command began, and has not been answered yet.
    if (!root || IsWindowEnabled(root) ||
        std::find(answerer.listers.begin(), answerer.listers.end(), root) == answerer.listers.end() ||
        std::find(answerer.answered.begin(), answerer.answered.end(), window) != answerer.answered.end()) {
        return TRUE;
    }
    answerer.answered.push_back(window);
    // Answered only once it waits in its loop and has painted itself and its controls: a window closed
    // before its first paint would leave the objects that painting makes once and keeps to a later run.
    DWORD_PTR ignored = 0;
    // WM_NULL returns once the window's thread handles messages again, that is once its modal loop
    // runs. A hung or slow window is answered after kModalSettleMs anyway.
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kModalSettleMs, &ignored);
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    const wchar_t* what = L"closed";
    if (wcscmp(name, L"#32770") == 0) {
        // A message box's text stands in its static control of id 0xFFFF.
        std::wstring text(4096, L'\0');
        // GetDlgItemTextW returns the number of characters copied, and the string is cut to that.
        // A text longer than 4095 characters is truncated.
        text.resize(size_t(GetDlgItemTextW(window, 0xFFFF, &text[0], int(text.size()))));
        EnterCriticalSection(&answerer.lock);
        answerer.questions.push_back(text);
        LeaveCriticalSection(&answerer.lock);
        // The answer no presses No, or Cancel if there is no No button; yes presses Yes, or OK. A
        // box with only OK answered no gets Cancel.
        const bool no = answerer.answer == IDNO;
        int button = no ? IDNO : IDYES;
        if (!GetDlgItem(window, button)) button = no ? IDCANCEL : IDOK;
        // Posted, not sent, so this thread does not wait inside the dialog's handling. The lParam
        // is the button's handle, which is null when the dialog has no such button.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
        what = button == IDNO ? L"no" : button == IDYES ? L"yes" : button == IDCANCEL ? L"cancel" : L"ok";
    } else {
        // A modal window that is not a dialog of that class is asked to close.
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    EnterCriticalSection(&answerer.lock);
    answerer.events.push_back(L"modal " + std::wstring(title) + L": " + what);
    LeaveCriticalSection(&answerer.lock);
    return TRUE;
}

// Polls all top-level windows every kModalPollMs until stop is set. A failed wait also ends the
// loop.
DWORD WINAPI AnswerModalWindows(void* parameter) {
    auto* answerer = static_cast<ModalAnswerer*>(parameter);
    while (WaitForSingleObject(answerer->stop, kModalPollMs) == WAIT_TIMEOUT) {
        EnumWindows(AnswerModalWindow, reinterpret_cast<LPARAM>(answerer));
    }
    return 0;
}

// The answerer's thread for the scope of one command; its answers become the host's events.
struct AnsweringModalWindows {
    // Host whose events and questions receive the answers in the destructor.
    ListerHost& host;
    ModalAnswerer answerer;
    AutoCloseHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    AutoCloseHandle thread{nullptr};
    AnsweringModalWindows(ListerHost& owner, int answer) : host(owner) {
        // With answer 0 (dialogs off) or no event, no thread starts and the destructor does
        // nothing.
        if (answer == 0 || !stop.IsValid()) return;
        answerer.answer = answer;
        answerer.stop = stop;
        answerer.menuKeyNames = host.menuKeys;
        // Unknown key names are dropped; menuKeyNames keeps the full text for the event.
        for (const std::wstring& key : SplitWords(host.menuKeys)) {
            const int vk = KeyFromName(key);
            if (vk > 0) answerer.menuKeys.push_back(WORD(vk));
        }
        for (const auto& lister : host.windows) {
            if (lister && lister->window) answerer.listers.push_back(lister->window);
        }
        thread.handle = CreateThread(nullptr, 0, AnswerModalWindows, &answerer, 0, nullptr);
        // g_answerer is set only when the thread runs, so TakeModalEvents never reads an answerer
        // that has no thread.
        if (thread.IsValid()) g_answerer = &answerer;
    }
    // Runs after RunCommand has built its result, so the answers given during the command follow
    // the command's own events.
    ~AnsweringModalWindows() {
        if (!thread.IsValid()) return;
        // The thread is stopped and joined before the events are taken and before the answerer
        // member is destroyed.
        SetEvent(stop);
        WaitForSingleObject(thread, INFINITE);
        TakeModalEvents(host.events);
        host.questions.insert(host.questions.end(), answerer.questions.begin(), answerer.questions.end());
        g_answerer = nullptr;
    }
    AnsweringModalWindows(const AnsweringModalWindows&) = delete;
    AnsweringModalWindows& operator=(const AnsweringModalWindows&) = delete;
};

// The host whose plug-in's imports were redirected: its events and its list of shell calls get each call.
ListerHost* g_shellHost = nullptr;

// A null verb is recorded as "open". Each call goes both into the events and into shellCalls,
// which the shell command reads and clears.
void RecordShellCall(const wchar_t* verb, const wchar_t* target) {
    if (!g_shellHost) return;
    const std::wstring call = std::wstring(verb ? verb : L"open") + L" " + std::wstring(target ? target : L"");
    // Answers given before this call are moved first, so events keep the order things happened in.
    TakeModalEvents(g_shellHost->events);
    g_shellHost->events.push_back(L"shell " + call);
    g_shellHost->shellCalls.push_back(call);
}

// Launches nothing: the call is recorded and a success value is returned.
HINSTANCE WINAPI RecordShellExecuteW(HWND, const wchar_t* verb, const wchar_t* file, const wchar_t*, const wchar_t*,
                                     int) {
    RecordShellCall(verb, file);
    return reinterpret_cast<HINSTANCE>(INT_PTR(42));  // above 32: success
}

// No process is started, so a caller that asked for a process handle gets null.
BOOL WINAPI RecordShellExecuteExW(SHELLEXECUTEINFOW* info) {
    if (!info) return FALSE;
    RecordShellCall(info->lpVerb, info->lpFile);
    info->hInstApp = reinterpret_cast<HINSTANCE>(INT_PTR(42));
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = nullptr;
    return TRUE;
}

// Paths of another computer or a device: a path that starts with two separators (\\host\share, \\.\pipe,
// \\?\UNC\...) or whose last component is a reserved device name (NUL.png, com1, AUX).
bool IsRemoteOrDevicePath(const wchar_t* path) {
    // Trace: "C:\out\NUL.png" has the last component "NUL.png", whose base is "nul", so it counts
    // as a device. "\\host\x" is caught by its first two characters.
    if (!path) return false;
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (separator(path[0]) && separator(path[1])) return true;
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (separator(*p) || (*p == L':' && p == path + 1)) name = p + 1;
    std::wstring base;
    for (const wchar_t* p = name; *p && *p != L'.' && *p != L':'; ++p) base += wchar_t(std::towlower(wint_t(*p)));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    if (base == L"con" || base == L"prn" || base == L"aux" || base == L"nul" || base == L"conin$" || base == L"conout$")
        return true;
    // com or lpt followed by one digit or a superscript one, two or three. "com10" has five
    // letters and does not count.
    return base.size() == 4 && (base.compare(0, 3, L"com") == 0 || base.compare(0, 3, L"lpt") == 0) &&
           ((base[3] >= L'0' && base[3] <= L'9') || base[3] == L'\u00B9' || base[3] == L'\u00B2' || base[3] == L'\u00B3');
}

// A file-system call of the plug-in on such a path: an event "file <path>", and the call fails without
// reaching the path. Calls on other paths go through.
bool RefuseRemoteOrDevice(const wchar_t* path) {
    if (!IsRemoteOrDevicePath(path)) return false;
    if (g_shellHost) {
        TakeModalEvents(g_shellHost->events);
        g_shellHost->events.push_back(L"file " + std::wstring(path));
    }
    // The plug-in sees an ordinary failure with a last-error code, as if the path were
    // unreachable.
    SetLastError(ERROR_BAD_NETPATH);
    return true;
}

// Each Record wrapper returns its API's own failure value for a refused path, so the plug-in takes
// its usual error path. Every other path goes to the real call unchanged.
HANDLE WINAPI RecordCreateFileW(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                                DWORD disposition, DWORD flags, HANDLE model) {
    if (RefuseRemoteOrDevice(path)) return INVALID_HANDLE_VALUE;
    return CreateFileW(path, access, share, security, disposition, flags, model);
}

DWORD WINAPI RecordGetFileAttributesW(const wchar_t* path) {
    if (RefuseRemoteOrDevice(path)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(path);
}

BOOL WINAPI RecordGetFileAttributesExW(const wchar_t* path, GET_FILEEX_INFO_LEVELS level, void* info) {
    if (RefuseRemoteOrDevice(path)) return FALSE;
    return GetFileAttributesExW(path, level, info);
}

DWORD WINAPI RecordGetLongPathNameW(const wchar_t* path, wchar_t* buffer, DWORD room) {
    if (RefuseRemoteOrDevice(path)) return 0;
    return GetLongPathNameW(path, buffer, room);
}

HANDLE WINAPI RecordFindFirstFileW(const wchar_t* path, WIN32_FIND_DATAW* found) {
    if (RefuseRemoteOrDevice(path)) return INVALID_HANDLE_VALUE;
    return FindFirstFileW(path, found);
}

HANDLE WINAPI RecordFindFirstFileExW(const wchar_t* path, FINDEX_INFO_LEVELS level, void* found,
                                     FINDEX_SEARCH_OPS search, void* filter, DWORD flags) {
    if (RefuseRemoteOrDevice(path)) return INVALID_HANDLE_VALUE;
    return FindFirstFileExW(path, level, found, search, filter, flags);
}

// Points every import of the function from the DLL at the replacement. False when a slot stayed as it was.
bool RedirectImport(HMODULE module, const char* dll, const char* function, void* replacement) {
    // Walks the module's import descriptors from its loaded headers. The DLL name is compared
    // ignoring case, the function name exactly.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module with no import table has nothing to change, which counts as success.
    if (imports.VirtualAddress == 0) return true;
    bool ok = true;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        // The name table and the address table are walked in step: the same index names a function
        // and holds its slot.
        const DWORD lookup = entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + lookup);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name to compare, so it is skipped.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            // Import slots may be read-only. A slot that cannot be made writable is left as it is,
            // and the result becomes false.
            if (!VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection)) {
                ok = false;
                continue;
            }
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            // The page's earlier protection is restored after the write.
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
        }
    }
    // A DLL the module does not import, or a function it does not take from it, still gives true.
    return ok;
}

// Only direct children of the plug-in's window are searched, and the first one of that class is
// returned.
HWND DocumentWindow(const ListerWindow& lister) {
    return lister.pluginWindow ? FindWindowExW(lister.pluginWindow, nullptr, L"KestranaDoc", nullptr) : nullptr;
}

// The process to count for, and the running total that the enumeration callbacks add to.
struct WindowCount {
    DWORD process = GetCurrentProcessId();
    int count = 0;
};

BOOL CALLBACK CountChild(HWND, LPARAM parameter) {
    ++reinterpret_cast<WindowCount*>(parameter)->count;
    return TRUE;
}

// A top-level window of this process counts together with every window below it, since
// EnumChildWindows goes through all descendants.
BOOL CALLBACK CountTopLevel(HWND window, LPARAM parameter) {
    auto* counter = reinterpret_cast<WindowCount*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == counter->process) {
        ++counter->count;
        EnumChildWindows(window, CountChild, parameter);
    }
    return TRUE;
}

// The form is "load [dark] path". A path the detect string refuses is turned down before any
// window is created. The result is refused, error: no window, none or window.
std::wstring Load(ListerHost& host, const std::vector<std::wstring>& words, const std::wstring& line) {
    const bool dark = words.size() > 1 && words[1] == L"dark";
    const std::wstring path = HostPath(RestAfterWords(line, dark ? 2 : 1));
    if (!DetectAccepts(host.detect, path)) return L"refused";
    if (!EnsureWindow(host)) return L"error: no window";
    ListerWindow& lister = *Active(host);
    // Only one plug-in window per host window: the earlier one is closed first.
    CloseViewer(lister);
    lister.showFlags = dark ? kShowDarkMode : 0;
    // A path already in files is not added again. current points at it, so N and P go on from
    // there: with files a and b, loading b makes current 1.
    const auto found = std::find(lister.files.begin(), lister.files.end(), path);
    if (found == lister.files.end()) {
        lister.files.push_back(path);
        lister.current = lister.files.size() - 1;
    } else {
        lister.current = size_t(found - lister.files.begin());
    }
    // A null window from the plug-in gives "none", and the file still stays current.
    lister.pluginWindow = host.load(lister.window, path.c_str(), lister.showFlags);
    if (!lister.pluginWindow) return L"none";
    RECT client;
    GetClientRect(lister.window, &client);
    // The plug-in's window is made to fill the client area, as WM_SIZE does later.
    MoveWindow(lister.pluginWindow, 0, 0, client.right, client.bottom, TRUE);
    SetFocus(lister.pluginWindow);
    PumpMessages(kInputIdleMs);
    return L"window";
}

// Builds one input batch from the command's words and sends it to the active window. Only the
// input verbs reach here, as RunCommand routes them.
std::wstring Input(ListerHost& host, const std::vector<std::wstring>& words, const std::wstring& line) {
    ListerWindow* lister = Active(host);
    if (!lister || !lister->window) return L"error: no window";
    const std::wstring& verb = words[0];
    InputBatch batch;
    // A missing word, or one that does not parse, gives 0.
    auto arg = [&words](size_t i) { return i < words.size() ? ToInt(words[i]) : 0; };
    if (verb == L"key") {
        const int vk = words.size() > 1 ? KeyFromName(words[1]) : -1;
        if (vk < 0) return L"error: unknown key";
        AddModifiers(batch, words, false);
        AddKey(batch, WORD(vk), false);
        AddKey(batch, WORD(vk), true);
        AddModifiers(batch, words, true);
    } else if (verb == L"type") {
        // Each UTF-16 unit is sent as a Unicode packet, down then up, so the text does not depend
        // on the keyboard layout.
        for (wchar_t c : RestAfterWords(line, 1)) {
            for (bool up : {false, true}) {
                INPUT input = {};
                input.type = INPUT_KEYBOARD;
                input.ki.wScan = c;
                input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
                batch.inputs.push_back(input);
                batch.pauses.push_back(0);
            }
        }
    } else if (verb == L"click" || verb == L"move") {
        AddMove(batch, lister->window, arg(1), arg(2));
        if (verb == L"click") {
            const bool right = HasWord(words, L"right");
            AddModifiers(batch, words, false);
            // The form is "click x y" followed by any of right, double, ctrl, shift and alt, in
            // any order.
            const int presses = HasWord(words, L"double") ? 2 : 1;
            for (int i = 0; i < presses; ++i) {
                AddMouse(batch, right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
                AddMouse(batch, right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
            }
            AddModifiers(batch, words, true);
        }
    } else if (verb == L"drag") {
        // The form is "drag x1 y1 x2 y2 [hold]"; a negative hold counts as 0.
        const int x1 = arg(1), y1 = arg(2), x2 = arg(3), y2 = arg(4), hold = std::max(0, arg(5));
        AddMove(batch, lister->window, x1, y1, kDragStepMs);
        AddMouse(batch, MOUSEEVENTF_LEFTDOWN, 0, kDragStepMs);
        for (int step = 1; step <= kDragSteps; ++step) {
            // Integer steps: from 0 to 80 in 8 steps goes 10, 20 and so on up to exactly 80.
            AddMove(batch, lister->window, x1 + (x2 - x1) * step / kDragSteps, y1 + (y2 - y1) * step / kDragSteps,
                    kDragStepMs);
        }
        // The hold is added to the pause after the last move, so the button stays down at the end
        // point for that long before it is released.
        batch.pauses.back() += hold;
        AddMouse(batch, MOUSEEVENTF_LEFTUP);
    } else if (verb == L"wheel") {
        RECT client;
        GetClientRect(lister->window, &client);
        // The form is "wheel delta [x y]". A point is used only when both words begin with a
        // digit; otherwise the wheel turns over the middle of the client area.
        const bool at = words.size() > 3 && std::iswdigit(words[2][0]) && std::iswdigit(words[3][0]);
        AddMove(batch, lister->window, at ? arg(2) : client.right / 2, at ? arg(3) : client.bottom / 2);
        AddModifiers(batch, words, false);
        // The delta is cast to DWORD. A negative value keeps its bit pattern, which the wheel
        // reads as signed.
        AddMouse(batch, HasWord(words, L"horizontal") ? MOUSEEVENTF_HWHEEL : MOUSEEVENTF_WHEEL, DWORD(arg(1)));
        AddModifiers(batch, words, true);
    }
    RunBatch(*lister, batch);
    return std::wstring();
}

// Sizes the client area, at least 1 by 1 pixel, and works out the outer size from the window's own
// style.
std::wstring Resize(ListerHost& host, int width, int height) {
    ListerWindow* lister = Active(host);
    if (!lister || !lister->window) return L"error: no window";
    width = std::max(1, width);
    height = std::max(1, height);
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, DWORD(GetWindowLongW(lister->window, GWL_STYLE)), FALSE);
    SetWindowPos(lister->window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A top-level window has a smallest size; the plug-in's window is given the size asked for all the same.
    if (lister->pluginWindow) MoveWindow(lister->pluginWindow, 0, 0, width, height, TRUE);
    PumpMessages(kInputIdleMs);
    return std::wstring();
}

}  // namespace

// A path beginning with '/' gets the drive Z: in front of it: "/tmp/a.txt" becomes "Z:/tmp/a.txt".
// Any other path is returned unchanged.
std::wstring HostPath(const std::wstring& path) {
    if (!path.empty() && path[0] == L'/') return L"Z:" + path;
    return path;
}

// Writes the UTF-8 bytes only, with no terminator and no newline added.
void WriteUtf8(FILE* stream, const std::wstring& text) {
    const std::string bytes = WideToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

// Keeps a multi-line result on one line. Backslashes are doubled, so C:\x followed by a newline
// becomes C:\\x\n and the two cannot be mixed up.
std::wstring EscapeText(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
            case L'\r': out += L"\\r"; break;
            case L'\n': out += L"\\n"; break;
            case L'\t': out += L"\\t"; break;
            case L'\\': out += L"\\\\"; break;
            default: out += c;
        }
    }
    return out;
}

// Returns only after idleMs pass with no new message. A message dispatched at any point starts the
// wait again.
void PumpMessages(int idleMs) {
    for (;;) {
        MSG msg;
        bool any = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Work was just done, so the queue is checked again before any waiting starts.
        if (any) continue;
        // With 0 this returns as soon as the queue is empty; a negative value counts as 0.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::max(0, idleMs)), QS_ALLINPUT) == WAIT_TIMEOUT) {
            return;
        }
    }
}

int CountGdiHandles() { return CountGdiObjects(); }

// Counts the top-level windows of this process with all their descendants, plus its message-only
// windows, which EnumWindows does not list.
int CountProcessWindows() {
    WindowCount counter;
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&counter));
    // Message-only windows are found by walking the children of HWND_MESSAGE.
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
         window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == counter.process) ++counter.count;
    }
    return counter.count;
}

// Adds up the committed private regions, starting from address zero, and rounds the total down to
// whole KiB.
size_t PrivateMemoryKiB() {
    // The committed private pages of the address space: the system's own counter reads 0 under wine.
    size_t bytes = 0;
    MEMORY_BASIC_INFORMATION info;
    // The walk stops when VirtualQuery fails past the top of the address space.
    for (const char* address = nullptr; VirtualQuery(address, &info, sizeof(info)) == sizeof(info);) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) bytes += info.RegionSize;
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        // This also stops the walk if a region would not move the address forward.
        if (next <= address) break;
        address = next;
    }
    return bytes / 1024;
}

// All eight exports are needed. Any failure frees the DLL again and returns false with the reason
// in error.
bool OpenHost(ListerHost& host, const HostOptions& options, std::wstring& error) {
    host.options = options;
    host.module = LoadLibraryW(HostPath(options.pluginPath).c_str());
    if (!host.module) {
        error = L"cannot load " + options.pluginPath;
        return false;
    }
    // Each export GetProcAddress cannot find is added to error, so two give "missing export
    // ListPrintW, ListSearchTextW".
    auto find = [&host, &error](const char* name) {
        FARPROC proc = GetProcAddress(host.module, name);
        if (!proc) error += (error.empty() ? L"missing export" : L",") + std::wstring(L" ") +
                            std::wstring(name, name + strlen(name));
        return reinterpret_cast<void*>(proc);
    };
    host.load = reinterpret_cast<ListLoadWFn>(find("ListLoadW"));
    host.loadNext = reinterpret_cast<ListLoadNextWFn>(find("ListLoadNextW"));
    host.closeWindow = reinterpret_cast<ListCloseWindowFn>(find("ListCloseWindow"));
    host.detectString = reinterpret_cast<ListGetDetectStringFn>(find("ListGetDetectString"));
    host.searchText = reinterpret_cast<ListSearchTextWFn>(find("ListSearchTextW"));
    host.sendCommand = reinterpret_cast<ListSendCommandFn>(find("ListSendCommand"));
    host.print = reinterpret_cast<ListPrintWFn>(find("ListPrintW"));
    host.setDefaultParams = reinterpret_cast<ListSetDefaultParamsFn>(find("ListSetDefaultParams"));
    // Whatever drives the plug-in, a link it opens is recorded, never handed to the shell.
    if (error.empty() && !RecordShellCalls(host)) error = L"the plug-in's shell calls cannot be redirected";
    // The shell host is cleared here too, so no redirected call reaches a host whose DLL is gone.
    if (!error.empty()) {
        if (g_shellHost == &host) g_shellHost = nullptr;
        FreeLibrary(host.module);
        host.module = nullptr;
        return false;
    }
    // The ini path defaults to the temp folder plus lsplugin.ini, and is converted to the ANSI
    // code page into a fixed buffer.
    if (options.callDefaultParams) {
        ListDefaultParams params = {};
        params.size = sizeof(params);
        params.interfaceVersionLow = 0;
        params.interfaceVersionHigh = 2;
        std::wstring ini = options.iniPath;
        if (ini.empty()) {
            wchar_t temp[MAX_PATH];
            const DWORD length = GetTempPathW(MAX_PATH, temp);
            // A temp path that does not fit MAX_PATH is dropped, which leaves a bare file name.
            ini = std::wstring(temp, length < MAX_PATH ? length : 0) + L"lsplugin.ini";
        }
        WideCharToMultiByte(CP_ACP, 0, HostPath(ini).c_str(), -1, params.defaultIniName, MAX_PATH, nullptr, nullptr);
        host.setDefaultParams(&params);
    }
    // The detect string is read once, into a zeroed buffer, and kept for load and the N and P
    // keys.
    char detect[kDetectStringBytes] = {};
    host.detectString(detect, kDetectStringBytes);
    host.detect = detect;

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = HostWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kHostClass;
    RegisterClassExW(&wc);  // a second host in the same process finds it registered
    return true;
}

// Points the plug-in's shell launches and file calls at the Record functions. Returns false if any
// import slot stayed unchanged.
bool RecordShellCalls(ListerHost& host) {
    if (!host.module) return false;
    // Set before redirecting, since a redirected call records to this host.
    g_shellHost = &host;
    const bool plain = RedirectImport(host.module, "shell32.dll", "ShellExecuteW",
                                      reinterpret_cast<void*>(RecordShellExecuteW));
    const bool extended = RedirectImport(host.module, "shell32.dll", "ShellExecuteExW",
                                         reinterpret_cast<void*>(RecordShellExecuteExW));
    static const struct {
        const char* name;
        void* replacement;
    } kFileCalls[] = {
        {"CreateFileW", reinterpret_cast<void*>(RecordCreateFileW)},
        {"GetFileAttributesW", reinterpret_cast<void*>(RecordGetFileAttributesW)},
        {"GetFileAttributesExW", reinterpret_cast<void*>(RecordGetFileAttributesExW)},
        {"GetLongPathNameW", reinterpret_cast<void*>(RecordGetLongPathNameW)},
        {"FindFirstFileW", reinterpret_cast<void*>(RecordFindFirstFileW)},
        {"FindFirstFileExW", reinterpret_cast<void*>(RecordFindFirstFileExW)},
    };
    bool files = true;
    // The redirect is evaluated first, so one failure does not skip the calls that follow it.
    for (const auto& call : kFileCalls) files = RedirectImport(host.module, "kernel32.dll", call.name, call.replacement) && files;
    return plain && extended && files;
}

// Each plug-in window is closed before its host window is destroyed, and both before the DLL is
// freed, because its code handles those windows' last messages.
void CloseHost(ListerHost& host) {
    for (auto& lister : host.windows) {
        if (!lister) continue;
        CloseViewer(*lister);
        if (lister->window) DestroyWindow(lister->window);
        lister.reset();
    }
    // Handles the messages that teardown posted while the plug-in's code is still loaded.
    PumpMessages(0);
    if (host.module) FreeLibrary(host.module);
    host.module = nullptr;
    if (g_shellHost == &host) g_shellHost = nullptr;
}

namespace {

// Commands before the window check work without a host window; the ones after it need the active
// ListerWindow.
std::wstring RunCommand(ListerHost& host, const std::vector<std::wstring>& words, const std::wstring& line) {
    const std::wstring& verb = words[0];
    ListerWindow* lister = Active(host);
    const HWND plugin = lister ? lister->pluginWindow : nullptr;
    if (verb == L"detect") {
        // The form is "detect [size]", with size kept between 0 and kDetectStringBytes.
        const int size = words.size() > 1 ? std::clamp(ToInt(words[1]), 0, kDetectStringBytes) : kDetectStringBytes;
        // Filled with 'x' rather than zeros, so bytes the plug-in leaves unwritten show in the
        // result, up to the first null.
        std::string buffer(size_t(kDetectStringBytes), 'x');
        host.detectString(buffer.data(), size);
        if (size == 0) return L"";
        const std::string text(buffer.c_str());
        return std::wstring(text.begin(), text.end());
    }
    if (verb == L"window") {
        // Selects the active slot. A number out of range goes to the first or last slot.
        host.active = std::clamp(words.size() > 1 ? ToInt(words[1]) : 0, 0, kMaxListerWindows - 1);
        return std::wstring();
    }
    // The form is "files a|b||c", which lists a, b and c: empty pieces are skipped and each path
    // goes through HostPath. The list starts again at its first file.
    if (verb == L"files") {
        if (!EnsureWindow(host)) return L"error: no window";
        lister = Active(host);
        lister->files.clear();
        std::wstring rest = RestAfterWords(line, 1);
        size_t start = 0;
        // The bound includes rest.size(), so the piece after the last bar is kept too.
        while (start <= rest.size()) {
            size_t bar = rest.find(L'|', start);
            if (bar == std::wstring::npos) bar = rest.size();
            if (bar > start) lister->files.push_back(HostPath(rest.substr(start, bar - start)));
            start = bar + 1;
        }
        lister->current = 0;
        return std::wstring();
    }
    if (verb == L"load") return Load(host, words, line);
    if (verb == L"key" || verb == L"type" || verb == L"click" || verb == L"move" || verb == L"drag" ||
        verb == L"wheel") {
        return Input(host, words, line);
    }
    if (verb == L"resize") return Resize(host, words.size() > 1 ? ToInt(words[1]) : 1, words.size() > 2 ? ToInt(words[2]) : 1);
    if (verb == L"wait") {
        // The tick arithmetic is unsigned, so the wait still ends when GetTickCount wraps.
        // Messages are pumped in slices of at most 10 ms.
        const DWORD end = GetTickCount() + DWORD(std::max(0, words.size() > 1 ? ToInt(words[1]) : 0));
        while (int(end - GetTickCount()) > 0) PumpMessages(std::min<int>(10, int(end - GetTickCount())));
        return std::wstring();
    }
    if (verb == L"counts") {
        return L"gdi " + std::to_wstring(CountGdiHandles()) + L" user " + std::to_wstring(CountProcessWindows()) +
               L" memory " + std::to_wstring(PrivateMemoryKiB());
    }
    if (verb == L"dialogs") {
        const std::wstring answer = words.size() > 1 ? words[1] : L"";
        if (answer != L"off" && answer != L"no" && answer != L"yes") return L"error: dialogs off, no or yes";
        // off gives 0, which starts no answerer for later commands.
        host.dialogAnswer = answer == L"no" ? IDNO : answer == L"yes" ? IDYES : 0;
        return std::wstring();
    }
    // Stored as text; AnsweringModalWindows turns it into keys at the start of each command.
    if (verb == L"menu") {
        host.menuKeys = RestAfterWords(line, 1);
        return std::wstring();
    }
    // This command, questions and events each return their list and clear it, so each entry is
    // reported once.
    if (verb == L"shell") {
        std::wstring out;
        for (const std::wstring& call : host.shellCalls) out += (out.empty() ? L"" : L"\n") + call;
        host.shellCalls.clear();
        return out;
    }
    if (verb == L"questions") {
        std::wstring out;
        for (const std::wstring& text : host.questions) out += (out.empty() ? L"" : L"\n--\n") + text;
        host.questions.clear();
        return out;
    }
    if (verb == L"events") {
        std::wstring out;
        for (const std::wstring& event : host.events) out += (out.empty() ? L"" : L"\n") + event;
        host.events.clear();
        return out;
    }
    // The owner may be null when there is no window. A read is escaped so the result stays on one
    // line.
    if (verb == L"clipboard") {
        const HWND owner = lister ? lister->window : nullptr;
        if (words.size() > 1 && words[1] == L"set") {
            return SetClipboardText(owner, RestAfterWords(line, 2)) ? std::wstring() : L"error: clipboard";
        }
        return EscapeText(ReadClipboardText(owner));
    }
    // The rest needs the plug-in's window (and passes a missing one on, as Lister would not).
    if (!lister) return L"error: no window";
    // Unlike the N key, this does not check the detect string and does not change files or
    // current.
    if (verb == L"next") {
        const std::wstring path = HostPath(RestAfterWords(line, 1));
        if (!plugin) return L"error: no plug-in window";
        const int result = host.loadNext(lister->window, plugin, path.c_str(), lister->showFlags);
        PumpMessages(kInputIdleMs);
        return std::to_wstring(result);
    }
    // The form is "command a b". The plug-in's window is passed even when it is null.
    if (verb == L"command") {
        const int result = host.sendCommand(plugin, words.size() > 1 ? ToInt(words[1]) : 0,
                                            words.size() > 2 ? ToInt(words[2]) : 0);
        PumpMessages(kInputIdleMs);
        return std::to_wstring(result);
    }
    // The form is "search [flags] text". "search 2 foo" uses flags 2, while "search 42" searches
    // for "42" with flags 1.
    if (verb == L"search") {
        const bool flagged = words.size() > 2 && std::iswdigit(words[1][0]);
        const std::wstring text = RestAfterWords(line, flagged ? 2 : 1);
        const int result = host.searchText(plugin, text.c_str(), flagged ? ToInt(words[1]) : 1);
        PumpMessages(kInputIdleMs);
        return std::to_wstring(result);
    }
    // Sends command 1 with parameter 0, then returns whatever text the clipboard then holds,
    // escaped.
    if (verb == L"copy") {
        host.sendCommand(plugin, 1, 0);
        PumpMessages(kInputIdleMs);
        return EscapeText(ReadClipboardText(lister->window));
    }
    // Empty file and printer names. The print dialog is answered as RunHostCommand chose, from the
    // word ok.
    if (verb == L"print") {
        RECT margins = {500, 500, 500, 500};
        const int result = host.print(plugin, L"", L"", 0, &margins);
        PumpMessages(kInputIdleMs);
        return std::to_wstring(result);
    }
    // Pending painting is handled first, so the picture shows the window's current state.
    if (verb == L"screenshot") {
        if (!lister->window) return L"error: no window";
        PumpMessages(kInputIdleMs);
        return Screenshot(lister->window, HostPath(RestAfterWords(line, 1))) ? L"ok" : L"failed";
    }
    // The result is "x y", the two scroll positions of the document window.
    if (verb == L"scroll") {
        const HWND doc = DocumentWindow(*lister);
        if (!doc) return L"error: no document window";
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        info.fMask = SIF_POS;
        int x = 0, y = 0;
        // A failed GetScrollInfo leaves that position at 0.
        if (GetScrollInfo(doc, SB_HORZ, &info)) x = info.nPos;
        if (GetScrollInfo(doc, SB_VERT, &info)) y = info.nPos;
        return std::to_wstring(x) + L" " + std::to_wstring(y);
    }
    if (verb == L"docrect") {
        const HWND doc = DocumentWindow(*lister);
        if (!doc) return L"error: no document window";
        RECT client;
        GetClientRect(doc, &client);
        POINT origin = {0, 0};
        // The document window's origin in the host window's client coordinates; the result is "x y
        // width height".
        MapWindowPoints(doc, lister->window, &origin, 1);
        return std::to_wstring(origin.x) + L" " + std::to_wstring(origin.y) + L" " + std::to_wstring(client.right) +
               L" " + std::to_wstring(client.bottom);
    }
    // Copies one client pixel, 0 0 by default, into a 32-bit DIB.
    if (verb == L"pixel") {
        if (!lister->window) return L"error: no window";
        PumpMessages(kInputIdleMs);
        MemoryBitmap canvas(1, 1);
        ScopedGetDC source(lister->window);
        if (!canvas.bits || !source.hdc ||
            !BitBlt(canvas.dc, 0, 0, 1, 1, source.hdc, words.size() > 1 ? ToInt(words[1]) : 0,
                    words.size() > 2 ? ToInt(words[2]) : 0, SRCCOPY)) {
            return L"failed";
        }
        GdiFlush();
        wchar_t hex[8];
        // The DIB keeps blue in the lowest byte, so the low 24 bits print as RRGGBB: pure red
        // gives FF0000. The buffer holds six digits and the null.
        swprintf(hex, 8, L"%06X", *static_cast<const uint32_t*>(canvas.bits) & 0xFFFFFF);
        return hex;
    }
    // Closes only the plug-in's window; the host window stays for the next load.
    if (verb == L"close") {
        CloseViewer(*lister);
        PumpMessages(0);
        return std::wstring();
    }
    return L"error: unknown command " + verb;
}

}  // namespace

// Runs one command line under a modal answerer and returns the command's result text.
std::wstring RunHostCommand(ListerHost& host, const std::wstring& line) {
    const std::vector<std::wstring> words = SplitWords(line);
    // A blank line, or one whose first word starts with '#', is a comment: nothing runs and no
    // answerer starts.
    if (words.empty() || words[0][0] == L'#') return std::wstring();
    // The print command answers the print dialog itself; every other command as the host was told.
    int answer = host.dialogAnswer;
    // "print ok" presses Yes or OK in the print dialog; print without ok presses No or Cancel.
    if (words[0] == L"print") answer = HasWord(words, L"ok") ? IDYES : IDNO;
    // Lives until RunCommand returns, so every modal window the command opens is answered, and its
    // answers reach the host events after the command's own.
    AnsweringModalWindows answering(host, answer);
    return RunCommand(host, words, line);
}
