// Links.cpp - following a link or a toggle: anchors scroll, toggles lay the document out again, web and
// mail addresses and files go to the shell, and what could run code is asked about first.
#include "plugin/Links.h"

#include <shellapi.h>

#include <algorithm>
#include <cwctype>

#include "appearance/Localize.h"
#include "document/Anchors.h"
#include "plugin/ViewerState.h"

namespace {

// Types that Windows runs, installs or follows besides those of PATHEXT (whose default this list holds
// too, for a process whose variable is missing or cut down).
// clang-format off
const wchar_t* const kRunnableTypes[] = {
    L".exe", L".com", L".bat", L".cmd", L".pif", L".scr", L".cpl", L".msc", L".msi", L".msp", L".mst",
    L".lnk", L".url", L".scf", L".inf", L".reg", L".vb", L".vbs", L".vbe", L".js", L".jse", L".ws", L".wsf",
    L".wsh", L".wsc", L".hta", L".ps1", L".psm1", L".psd1", L".ps1xml", L".psc1", L".jar", L".chm",
    L".application", L".appref-ms", L".gadget", L".appx", L".appxbundle", L".msix", L".msixbundle",
    L".settingcontent-ms", L".library-ms", L".diagcab", L".xbap", L".py", L".pyw"};
// clang-format on

bool StartsWithFolded(const std::wstring& text, const wchar_t* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::towlower(wint_t(text[i])) != wint_t(prefix[i])) return false;
    return true;
}

void ShellOpen(HWND owner, const std::wstring& target) {
    // The shell's own result is not looked at: what it cannot open, it says so itself.
    ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool AskBeforeOpening(HWND owner, const std::wstring& target) {
    std::wstring message = Localize(L"Dieser Link öffnet ein Programm oder eine Adresse, die keine Webseite ist:",
                                    L"This link opens a program, or an address that is not a web page:");
    message += L"\n\n" + target + L"\n\n";
    message += Localize(L"Trotzdem öffnen?", L"Open it anyway?");
    return MessageBoxW(owner, message.c_str(), L"Kestrana", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

LinkShell g_shell = {ShellOpen, AskBeforeOpening};

std::wstring PathExtVariable() {
    const DWORD room = GetEnvironmentVariableW(L"PATHEXT", nullptr, 0);
    if (room <= 1) return std::wstring();
    std::wstring value(room, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"PATHEXT", &value[0], room);
    value.resize(length < room ? length : 0);
    return value;
}

}  // namespace

LinkShell SetLinkShell(LinkShell shell) {
    LinkShell previous = g_shell;
    g_shell.open = shell.open ? shell.open : ShellOpen;
    g_shell.confirm = shell.confirm ? shell.confirm : AskBeforeOpening;
    return previous;
}

LinkTargetKind ClassifyLinkTarget(const std::wstring& target) {
    if (target.empty()) return LinkTargetKind::None;
    if (target[0] == L'#') return LinkTargetKind::Anchor;
    if (target.find(L"://") != std::wstring::npos)
        return StartsWithFolded(target, L"http://") || StartsWithFolded(target, L"https://")
                   ? LinkTargetKind::Web
                   : LinkTargetKind::OtherScheme;
    if (StartsWithFolded(target, L"mailto:")) return LinkTargetKind::Mail;
    return LinkTargetKind::File;
}

std::wstring LinkAnchorName(const std::wstring& target) {
    std::wstring name = PercentDecode(target.substr(target.empty() ? 0 : 1));
    for (wchar_t& c : name) c = wchar_t(std::towlower(wint_t(c)));
    return name;
}

std::wstring LinkFilePath(const std::wstring& target, const std::wstring& folder) {
    std::wstring path = PercentDecode(target.substr(0, target.find_first_of(L"?#")));
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    const bool absolute = path.size() >= 2 && (path[1] == L':' || (path[0] == L'\\' && path[1] == L'\\'));
    return absolute ? path : folder + L"\\" + path;
}

bool IsRunnableFilePath(const std::wstring& path, const std::wstring& pathExt) {
    if (path.find(L':', 2) != std::wstring::npos) return true;
    size_t end = path.size();
    while (end > 0 && (path[end - 1] == L'.' || path[end - 1] == L' ')) --end;
    const size_t slash = path.find_last_of(L"\\/", end == 0 ? 0 : end - 1);
    const size_t dot = path.rfind(L'.', end == 0 ? 0 : end - 1);
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) || end == 0) return false;
    const std::wstring type = ToLowerCopy(path.substr(dot, end - dot));
    for (const wchar_t* known : kRunnableTypes)
        if (type == known) return true;
    size_t start = 0;
    while (start <= pathExt.size()) {
        size_t semicolon = pathExt.find(L';', start);
        if (semicolon == std::wstring::npos) semicolon = pathExt.size();
        std::wstring item = ToLowerCopy(pathExt.substr(start, semicolon - start));
        if (!item.empty() && item == type) return true;
        start = semicolon + 1;
    }
    return false;
}

void ViewerState::ActivateLink(int linkId) {
    if (linkId < -1) {
        const long long id = -(static_cast<long long>(linkId) + 2);
        if (id < (long long)expanded.size()) expanded[size_t(id)] = char(!expanded[size_t(id)]);
        Relayout(true);
        return;
    }
    if (linkId >= 0 && size_t(linkId) < document.linkUrls.size()) OpenLink(document.linkUrls[size_t(linkId)].str());
}

void ViewerState::OpenLink(const std::wstring& target) {
    switch (ClassifyLinkTarget(target)) {
        case LinkTargetKind::None: return;
        case LinkTargetKind::Anchor: {
            const std::wstring name = LinkAnchorName(target);
            const size_t count = std::min(document.headings.size(), layout.headingY.size());
            for (size_t i = 0; i < count; ++i) {
                if (document.headings[i].anchor == name) {
                    ScrollToY(layout.headingY[i]);
                    return;
                }
            }
            for (const LayoutAnchor& anchor : layout.anchors) {
                if (anchor.id == name) {
                    ScrollToY(anchor.y);
                    return;
                }
            }
            MessageBeep(MB_ICONWARNING);
            return;
        }
        case LinkTargetKind::Web:
        case LinkTargetKind::Mail: g_shell.open(mainWindow, target); return;
        case LinkTargetKind::OtherScheme:
            if (g_shell.confirm(mainWindow, target)) g_shell.open(mainWindow, target);
            return;
        case LinkTargetKind::File: {
            const std::wstring file = LinkFilePath(target, directory);
            const DWORD attributes = GetFileAttributesW(file.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                MessageBeep(MB_ICONWARNING);
                return;
            }
            const bool runnable =
                !(attributes & FILE_ATTRIBUTE_DIRECTORY) && IsRunnableFilePath(file, PathExtVariable());
            if (!runnable || g_shell.confirm(mainWindow, file)) g_shell.open(mainWindow, file);
            return;
        }
    }
}
