// Hover.cpp - the hovered link and title: the status link, the hover underline and the tracking tooltip.
#include "plugin/Hover.h"

#include <commctrl.h>

#include "appearance/Localize.h"
#include "plugin/Links.h"
#include "plugin/ViewerState.h"

namespace {

TOOLINFOW TooltipTool(HWND docWindow) {
    // Each message addresses the tool as the document window together with id 1, so every call
    // rebuilds that same identity.
    TOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V1_SIZE;
    tool.hwnd = docWindow;
    tool.uId = 1;
    return tool;
}

}  // namespace

POINT TooltipPosition(POINT pointer, int dpi) {
    return POINT{pointer.x + ScaleForDpi(kTooltipOffsetX, dpi), pointer.y + ScaleForDpi(kTooltipOffsetY, dpi)};
}

void ViewerState::UpdateHover(POINT client) {
    const POINT p = ClientToDocument(client);
    std::wstring title;
    // Only runs with a title can give one; a layout without titles needs no look at its runs.
    if (!mouseDown && !layout.titles.empty()) {
        // Only text, label and picture runs that carry a title index count as hits.
        const int index = layout.RunAt(p.x, p.y, [](const Run& run) {
            return run.titleIndex >= 0 &&
                   (run.kind == RunKind::Text || run.kind == RunKind::Label || run.kind == RunKind::Picture);
        });
        const int titleIndex = index < 0 ? -1 : layout.runs[size_t(index)].titleIndex;
        // A title index outside the titles list gives no title.
        if (titleIndex >= 0 && size_t(titleIndex) < layout.titles.size()) title = layout.titles[size_t(titleIndex)];
    }
    const int linkId = mouseDown ? -1 : layout.HitTestLink(p.x, p.y);
    ShowHoverInfo(linkId, title);
}

void ViewerState::ShowHoverInfo(int linkId, const std::wstring& title) {
    // A run's own title takes precedence over the link's title.
    if (!title.empty())
        SetTooltipText(title);
    else if (linkId >= 0 && size_t(linkId) < document.linkTitles.size())
        SetTooltipText(document.linkTitles[size_t(linkId)].str());
    else
        SetTooltipText(std::wstring());
    // The tooltip is refreshed on every call, but the status link and the underline change only
    // when the hovered link changes.
    if (linkId == hoverLinkId) return;
    hoverLinkId = linkId;
    std::wstring link;
    if (linkId >= 0 && size_t(linkId) < document.linkUrls.size())
        link = VisibleLinkText(document.linkUrls[size_t(linkId)].str());
    else if (linkId < -1)
        link = Localize(L"Ein-/ausklappen", L"Expand/collapse");
    if (link != statusLink) {
        statusLink = std::move(link);
        // Only the status bar's rectangle is invalidated, not the whole main window.
        if (mainWindow) InvalidateRect(mainWindow, &statusBarRect, FALSE);
    }
    // The document is repainted to move the hover underline.
    RepaintDocument();
}

void ViewerState::SetTooltipText(const std::wstring& newText) {
    // Without a tooltip window, or when the text is unchanged, nothing is sent, so a pointer
    // resting on the same title causes no flicker.
    if (!tooltip || newText == tooltipText) return;
    tooltipText = newText;
    TOOLINFOW tool = TooltipTool(docWindow);
    // The tip is deactivated first and stays hidden when the new text is empty.
    SendMessageW(tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    if (tooltipText.empty()) return;
    tool.lpszText = const_cast<wchar_t*>(tooltipText.c_str());
    SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    POINT pointer = {0, 0};
    // If GetCursorPos fails, the point stays at 0,0.
    GetCursorPos(&pointer);
    // The tooltip goes at the pointer's screen position moved by the DPI-scaled offsets, for
    // example 12 and 22 pixels at 96 DPI.
    const POINT at = TooltipPosition(pointer, appearance.dpi);
    SendMessageW(tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}
