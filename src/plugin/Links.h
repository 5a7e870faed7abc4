// Links.h - where a clicked link leads: a heading or anchor of the document, a web or mail address handed
// to the shell, another kind of address, or a file beside the document. Targets that could run code (a
// program, a script, an installer, a shortcut, a registry file, or an address of any scheme but http,
// https and mailto) are opened only after the user says yes to a question that names them. The shell
// and that question are reached through LinkShell, so that tests can record what would be opened.
#pragma once

#include <windows.h>

#include <string>

enum class LinkTargetKind : int {
    None = 0,         // an empty target
    Anchor = 1,       // "#name"
    Web = 2,          // http:// or https://
    Mail = 3,         // mailto:
    OtherScheme = 4,  // any other "scheme://" address: file:, custom protocol handlers
    File = 5,         // a path, relative to the document unless absolute
};

LinkTargetKind ClassifyLinkTarget(const std::wstring& target);

// The anchor name of a "#" target: the rest percent-decoded and lower-cased character by character.
std::wstring LinkAnchorName(const std::wstring& target);

// The path a file target names: cut at its first "?" or "#", percent-decoded, "/" turned into "\", and
// put under the folder unless it is absolute (a drive letter or a "\\" start).
std::wstring LinkFilePath(const std::wstring& target, const std::wstring& folder);

// Whether opening a file of this path with its default program could run code: its type is one of
// pathExt (";"-separated, as the PATHEXT variable holds them) or of the types Windows runs, installs or
// follows (shortcuts, scripts, installers, control panel items, registry files, ...), or the name holds
// a stream suffix (a ":" after the drive). Trailing dots and spaces, which Windows drops, are ignored.
bool IsRunnableFilePath(const std::wstring& path, const std::wstring& pathExt);

// The platform's side of opening a link; the defaults call the shell's open verb and a Yes/No message box.
struct LinkShell {
    void (*open)(HWND owner, const std::wstring& target) = nullptr;
    bool (*confirm)(HWND owner, const std::wstring& target) = nullptr;
};

// Puts a new pair in force (a member left empty keeps the default) and returns the previous one.
LinkShell SetLinkShell(LinkShell shell);
