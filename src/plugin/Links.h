// Links.h - where a clicked link leads: a heading or anchor of the document, a web or mail address handed
// to the shell, another kind of address, or a file beside the document.
//
// A document may come from anywhere, so a link opens without a question only what cannot run code: web
// and mail addresses (percent-encoded where the shell or a handler's command line would read them
// otherwise), folders of this machine, and files of this machine whose type a document viewer opens as
// inert content. Every other file and every other scheme is opened only after the user says yes to a
// question that names it; a file on another computer is asked about before anything touches it (opening
// it would sign in to that computer), naming the computer. A target whose decoded text holds a control or
// bidirectional character, or that names a device, names no file to open: it only beeps. The shell and
// the question are reached through LinkShell, so that tests can record what would be opened.
#pragma once

#include <windows.h>

#include <string>

enum class LinkTargetKind : int {
    None = 0,         // an empty target
    Anchor = 1,       // "#name"
    Web = 2,          // http:// or https://
    Mail = 3,         // mailto:
    OtherScheme = 4,  // any other "scheme://" address: custom protocol handlers, ftp:, ...
    File = 5,         // a path, relative to the document unless absolute, or a file:// address
};

LinkTargetKind ClassifyLinkTarget(const std::wstring& target);

// The anchor name of a "#" target: the rest percent-decoded and lower-cased character by character.
std::wstring LinkAnchorName(const std::wstring& target);

// The path a file target names: cut at its first "?" or "#", percent-decoded, "/" turned into "\", and
// put under the folder unless it is absolute (a drive letter or a "\\" start). A file:// address names
// the path after it: file:///C:/x is C:\x, file://host/x and file:////host/x are \\host\x.
std::wstring LinkFilePath(const std::wstring& target, const std::wstring& folder);

// C0 and C1 controls, DEL, and the bidirectional marks, embeddings, overrides and isolates.
bool IsControlOrBidiCharacter(wchar_t c);

// Whether a file of this path is opened without a question: its type is one of the document, text,
// PDF, picture, audio, video and macro-free office types, and its name holds no stream suffix (a ":"
// after the drive). Trailing dots and spaces, which Windows drops, are ignored.
bool IsInertFilePath(const std::wstring& path);

// The address as the shell is handed it: spaces, quotes, controls, the bidirectional characters and the
// other characters a URL serializer escapes (<, >, `, {, }, |, \, ^) percent-encoded as UTF-8, except that
// a web address's "\" before its query becomes "/", as browsers read it.
std::wstring ShellSafeAddress(const std::wstring& address);

// The target as the status bar shows it: controls and bidirectional characters, which would hide or
// reorder what follows them, percent-encoded; the rest as written.
std::wstring VisibleLinkText(const std::wstring& target);

// What a question asks about: the target as it will be opened, and the computer it reaches when that is
// another one than the document's own (empty otherwise).
struct LinkQuestion {
    std::wstring target;
    std::wstring host;
};

// The platform's side of opening a link; the defaults call the shell's open verb and a Yes/No message box
// whose default answer is No.
struct LinkShell {
    void (*open)(HWND owner, const std::wstring& target) = nullptr;
    bool (*confirm)(HWND owner, const LinkQuestion& question) = nullptr;
};

// Puts a new pair in force (a member left empty keeps the default) and returns the previous one.
LinkShell SetLinkShell(LinkShell shell);
