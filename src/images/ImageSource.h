// ImageSource.h - what the source of an image span names: a data URI, a web address, or a local file
// path built against the document's folder; and which host a path reaches.
//
// Paths that name another machine (\\host\share\x.png, \\?\UNC\host\...) make Windows connect to that
// host and offer the user's network credentials when the file is opened, and device paths (\\.\pipe\x,
// NUL.png) open no file at all: the layout and the links keep away from both, and this module tells them
// apart without touching the file system.
#pragma once

#include <string>

enum class ImageSourceKind { None, DataUri, Web, File };

struct ImageSourceRef {
    ImageSourceKind kind = ImageSourceKind::None;
    // DataUri: the Base64 text after the comma. Web: the address as written. File: the path with
    // backslashes, joined to the folder when relative, not yet normalised.
    std::wstring text;
};

// Classifies a span's source (never empty embedded bytes; those are keyed by the caller).
ImageSourceRef ClassifyImageSource(const std::wstring& source, const std::wstring& baseDirectory);

// The machine a path reaches, folded to lower case: empty for local paths (drive letters, rooted and
// relative paths, \\?\C:\ device paths); the host of a UNC path; a marker that names no real host for
// other device paths (\\.\pipe\..., \\?\GLOBALROOT\...), which are never taken as local.
std::wstring PathHost(const std::wstring& path);
// True when path reaches a machine other than the one the document came from: a document opened from a
// share may show pictures from its own host.
bool PathNamesOtherHost(const std::wstring& path, const std::wstring& baseDirectory);
// True when opening the path would open a device rather than a file in a folder: the device namespaces
// \\.\ and \\?\ other than a local drive's folders there (\\?\C:\...) and their UNC form (that names a
// host), the object namespace \??\, and a last component that is a reserved device name (CON, PRN, AUX,
// NUL, COM0-COM9, LPT0-LPT9, CONIN$, CONOUT$), with any extension, trailing dots or spaces or stream.
bool IsDevicePath(const std::wstring& path);
