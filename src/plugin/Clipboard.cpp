// Clipboard.cpp - what the viewer does with the text it shows: copying the selection, and following a
// click on a link or on the toggle of a collapsible block.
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

void ViewerState::ActivateLink(int linkId) {
    if (linkId < -1) {
        const long long id = -(static_cast<long long>(linkId) + 2);
        if (id < (long long)expanded.size()) expanded[size_t(id)] = char(!expanded[size_t(id)]);
        Relayout(true);
        return;
    }
    // Opening link targets (anchors, files, addresses) comes with the links of the next step.
}

bool ViewerState::SearchText(const std::wstring&, int) {
    // Lister's find is not built yet: nothing is found.
    return false;
}
