// Clipboard.h - putting text on the clipboard as Unicode text. ViewerState::CopySelection (Clipboard.cpp)
// copies from the layout of what is shown.
#pragma once

#include <windows.h>

#include <string>

// Replaces the clipboard's contents with the text; when the clipboard cannot be opened it stays as it was.
void CopyTextToClipboard(HWND owner, const std::wstring& text);
