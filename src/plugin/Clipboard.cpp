// Clipboard.cpp - copying the selection of what is shown to the clipboard as Unicode text.
#include "plugin/Clipboard.h"

#include <cstring>

#include "plugin/ViewerState.h"

void CopyTextToClipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* target = GlobalLock(memory)) {
            std::memcpy(target, text.c_str(), bytes);
            GlobalUnlock(memory);
            // Once handed over the clipboard owns the memory; only a refusal leaves it to us.
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void ViewerState::CopySelection() {
    if (selAnchor == caret) return;
    CopyTextToClipboard(mainWindow, layout.GetText(selAnchor, caret));
}
