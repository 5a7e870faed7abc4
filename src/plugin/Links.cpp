// Links.cpp - following a link or a toggle: anchors scroll, toggles lay the document out again, web and
// mail addresses and inert files go to the shell, and everything else is asked about first.
#include "plugin/Links.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "appearance/Localize.h"
#include "document/Anchors.h"
#include "images/ImageSource.h"
#include "plugin/ViewerState.h"

namespace {

// File types opened without a question: the documents this viewer shows, plain text, PDF, and the common
// picture, audio, video and macro-free office types, whose default programs show them as content. Any
// other type may start a program (executables, scripts, installers, shortcuts, archives and disk images
// that mount, web pages, office files with macros, ...); a list of those could never be complete.
// clang-format off
const wchar_t* const kInertTypes[] = {
    L".md", L".markdown", L".mdown", L".mkd", L".mkdn", L".mdwn", L".mdtxt", L".mdtext", L".rmd", L".qmd",
    L".mdx", L".livemd", L".ipynb", L".gmi", L".gemini",
    L".txt", L".text", L".log", L".pdf",
    L".png", L".jpg", L".jpeg", L".jpe", L".jfif", L".gif", L".bmp", L".webp", L".tif", L".tiff", L".ico",
    L".avif", L".heic", L".heif",
    L".mp3", L".wav", L".flac", L".ogg", L".oga", L".opus", L".m4a", L".aac",
    L".mp4", L".m4v", L".mkv", L".webm", L".avi", L".mov", L".ogv",
    L".docx", L".xlsx", L".pptx", L".odt", L".ods", L".odp"};
// clang-format on

bool StartsWithFolded(const std::wstring& text, const wchar_t* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::towlower(wint_t(text[i])) != wint_t(prefix[i])) return false;
    return true;
}

bool IsSlash(wchar_t c) { return c == L'/' || c == L'\\'; }

void ShellOpen(HWND owner, const std::wstring& target) {
    // The shell's own result is not looked at: what it cannot open, it says so itself.
    ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool AskBeforeOpening(HWND owner, const LinkQuestion& question) {
    std::wstring message;
    if (question.host.empty()) {
        message = Localize(
            L"Dieser Link öffnet eine Datei, die ein Programm starten kann, oder eine Adresse, die "
            L"keine Webseite ist:",
            L"This link opens a file that may start a program, or an address that is not a web page:");
    } else {
        message = Localize(
            L"Dieser Link öffnet eine Datei auf einem anderen Computer. Windows kann sich dabei mit "
            L"Ihrem Konto bei diesem Computer anmelden.",
            L"This link opens a file on another computer. Windows may sign in to that computer with "
            L"your account.");
        message += L"\n\n";
        message += Localize(L"Computer:", L"Computer:");
        message += L" " + question.host;
    }
    message += L"\n\n" + question.target + L"\n\n";
    message += Localize(L"Trotzdem öffnen?", L"Open it anyway?");
    return MessageBoxW(owner, message.c_str(), L"Kestrana", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

LinkShell g_shell = {ShellOpen, AskBeforeOpening};

// The computer a path of another host names, as written: the first component of a UNC path, or the one
// after \\?\UNC\ and \\.\UNC\.
std::wstring HostAsWritten(const std::wstring& path) {
    size_t i = 0;
    while (i < path.size() && IsSlash(path[i])) ++i;
    if (i + 1 < path.size() && (path[i] == L'?' || path[i] == L'.') && IsSlash(path[i + 1])) {
        i += 2;
        if (i + 3 < path.size() && ToLowerCopy(path.substr(i, 3)) == L"unc" && IsSlash(path[i + 3])) i += 4;
        while (i < path.size() && IsSlash(path[i])) ++i;
    }
    size_t end = i;
    while (end < path.size() && !IsSlash(path[end])) ++end;
    return path.substr(i, end - i);
}

// GetFullPathNameW works on the text alone: ".." and "." resolved, trailing dots and spaces dropped. A
// \\?\ path is taken literally, as the file system takes it.
std::wstring FullPathOf(const std::wstring& path) {
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
    const DWORD room = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (room == 0) return path;
    std::wstring full(room, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), room, &full[0], nullptr);
    if (length == 0 || length >= room) return path;
    full.resize(length);
    return full;
}

// The long form of an existing local path: a short name such as RUNME~1.TXT keeps only three characters
// of the real type.
std::wstring LongPathOf(const std::wstring& path) {
    const DWORD room = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (room == 0) return path;
    std::wstring full(room, L'\0');
    const DWORD length = GetLongPathNameW(path.c_str(), &full[0], room);
    if (length == 0 || length >= room) return path;
    full.resize(length);
    return full;
}

// A folder named like "x.{CLSID}" is shown by the shell object of that class, not as a folder.
bool IsClassFolderName(const std::wstring& path) {
    size_t end = path.size();
    while (end > 0 && IsSlash(path[end - 1])) --end;
    return end > 0 && path[end - 1] == L'}';
}

bool HoldsControlOrBidi(const std::wstring& text) {
    for (wchar_t c : text)
        if (IsControlOrBidiCharacter(c)) return true;
    return false;
}

void AppendPercentEscapes(std::wstring& out, wchar_t c) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    unsigned char bytes[3];
    int count = 0;
    const unsigned u = unsigned(c);
    if (u < 0x80) {
        bytes[count++] = (unsigned char)u;
    } else if (u < 0x800) {
        bytes[count++] = (unsigned char)(0xC0 | (u >> 6));
        bytes[count++] = (unsigned char)(0x80 | (u & 0x3F));
    } else {
        bytes[count++] = (unsigned char)(0xE0 | (u >> 12));
        bytes[count++] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
        bytes[count++] = (unsigned char)(0x80 | (u & 0x3F));
    }
    for (int i = 0; i < count; ++i) {
        out += L'%';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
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
    if (StartsWithFolded(target, L"file://")) return LinkTargetKind::File;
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
    std::wstring path = target.substr(0, target.find_first_of(L"?#"));
    if (StartsWithFolded(path, L"file://")) {
        path.erase(0, 5);
        size_t slashes = 0;
        while (slashes < path.size() && IsSlash(path[slashes])) ++slashes;
        if (slashes == 2) {
            // file://host/path; "localhost" and an empty host are this machine.
            size_t end = path.find_first_of(L"/\\", 2);
            if (end == std::wstring::npos) end = path.size();
            const std::wstring host = ToLowerCopy(path.substr(2, end - 2));
            if (host.empty() || host == L"localhost") path.erase(0, std::min(end + 1, path.size()));
        } else if (slashes == 3) {
            path.erase(0, 3);  // file:///C:/path
        } else {
            path = L"//" + path.substr(slashes);  // file:////host/path and more slashes
        }
    }
    path = PercentDecode(path);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    const bool absolute = path.size() >= 2 && (path[1] == L':' || (path[0] == L'\\' && path[1] == L'\\'));
    return absolute ? path : folder + L"\\" + path;
}

bool IsControlOrBidiCharacter(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool IsInertFilePath(const std::wstring& path) {
    // A "\\?\C:\" start is skipped, so that a colon after the drive is a stream's.
    const size_t from = path.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0;
    if (path.find(L':', from + 2) != std::wstring::npos) return false;
    size_t end = path.size();
    while (end > 0 && (path[end - 1] == L'.' || path[end - 1] == L' ')) --end;
    if (end == 0) return false;
    const size_t slash = path.find_last_of(L"\\/", end - 1);
    const size_t dot = path.rfind(L'.', end - 1);
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return false;
    const std::wstring type = ToLowerCopy(path.substr(dot, end - dot));
    for (const wchar_t* inert : kInertTypes)
        if (type == inert) return true;
    return false;
}

std::wstring ShellSafeAddress(const std::wstring& address) {
    static const wchar_t kEscaped[] = L" \"'<>`{}|\\^";
    // A web address reads "\\" as "/" before its query, as browsers do.
    const bool web = StartsWithFolded(address, L"http://") || StartsWithFolded(address, L"https://");
    bool query = false;
    std::wstring out;
    out.reserve(address.size());
    for (wchar_t c : address) {
        query = query || c == L'?' || c == L'#';
        if (c == L'\\' && web && !query)
            out += L'/';
        else if (IsControlOrBidiCharacter(c) || (c && std::wcschr(kEscaped, c)))
            AppendPercentEscapes(out, c);
        else
            out += c;
    }
    return out;
}

std::wstring VisibleLinkText(const std::wstring& target) {
    std::wstring out;
    out.reserve(target.size());
    for (wchar_t c : target) {
        if (IsControlOrBidiCharacter(c))
            AppendPercentEscapes(out, c);
        else
            out += c;
    }
    return out;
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
        case LinkTargetKind::Mail: g_shell.open(mainWindow, ShellSafeAddress(target)); return;
        case LinkTargetKind::OtherScheme: {
            if (HoldsControlOrBidi(PercentDecode(target))) {
                MessageBeep(MB_ICONWARNING);
                return;
            }
            const std::wstring address = ShellSafeAddress(target);
            if (g_shell.confirm(mainWindow, LinkQuestion{address, std::wstring()})) g_shell.open(mainWindow, address);
            return;
        }
        case LinkTargetKind::File: OpenLinkedFile(target); return;
    }
}

void ViewerState::OpenLinkedFile(const std::wstring& target) {
    // The file system and the shell read a path only up to a NUL, and bidirectional marks make the name
    // shown differ from the name opened: such a target names no real file. So does a device.
    const std::wstring written = LinkFilePath(target, directory);
    const std::wstring path = FullPathOf(written);
    if (HoldsControlOrBidi(PercentDecode(target)) || HoldsControlOrBidi(path) || IsDevicePath(written) ||
        IsDevicePath(path)) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    // Even reading the attributes of a file on another computer signs in to it: the question comes first.
    if (PathNamesOtherHost(written, directory) || PathNamesOtherHost(path, directory)) {
        const std::wstring host = HostAsWritten(path);
        if (host.empty()) {
            MessageBeep(MB_ICONWARNING);
            return;
        }
        if (!g_shell.confirm(mainWindow, LinkQuestion{path, host})) return;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            MessageBeep(MB_ICONWARNING);
        else
            g_shell.open(mainWindow, path);
        return;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    const std::wstring file = LongPathOf(path);
    const bool inert = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? !IsClassFolderName(file) : IsInertFilePath(file);
    if (inert || g_shell.confirm(mainWindow, LinkQuestion{file, std::wstring()})) g_shell.open(mainWindow, file);
}
