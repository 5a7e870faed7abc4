/*
 * Sorts an image span's source text into a Base64 data URI, a web address, a local file path or
 * nothing, and says which machine a path reaches and whether it names a device.
 * ClassifyImageSource turns a file URI or relative path into a backslashed path joined to the
 * document's folder. Its result can then go to PathNamesOtherHost, which compares the path's
 * PathHost with the folder's, and to IsDevicePath. Every test works on the text alone.
 */
#include "images/ImageSource.h"

#include "document/Anchors.h"
#include "document/Document.h"

namespace {

bool StartsWithFolded(const std::wstring& s, const wchar_t* prefix) {
    const std::wstring p(prefix);
    return s.size() >= p.size() && ToLowerCopy(s.substr(0, p.size())) == p;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// The path component that starts at `from`, up to the next separator.
std::wstring Component(const std::wstring& path, size_t from) {
    size_t end = from;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    return path.substr(from, end - from);
}

}  // namespace

ImageSourceRef ClassifyImageSource(const std::wstring& source, const std::wstring& baseDirectory) {
    ImageSourceRef ref;
    if (source.empty()) return ref;
    // The prefix is matched case-sensitively, and only Base64 data is taken: ";base64" must come
    // before the first comma, or the source stays None.
    if (source.compare(0, 5, L"data:") == 0) {
        const size_t comma = source.find(L',');
        const size_t base64 = source.find(L";base64");
        if (comma == std::wstring::npos || base64 == std::wstring::npos || base64 > comma) return ref;
        ref.kind = ImageSourceKind::DataUri;
        ref.text = source.substr(comma + 1);
        return ref;
    }
    if (source.find(L"://") != std::wstring::npos && !StartsWithFolded(source, L"file:///")) {
        ref.kind = ImageSourceKind::Web;
        ref.text = source;
        return ref;
    }
    std::wstring path = source;
    if (StartsWithFolded(path, L"file:///")) path.erase(0, 8);
    // Query and fragment are cut before percent-decoding, so an encoded "%23" stays part of the
    // file name.
    const size_t cut = path.find_first_of(L"?#");
    if (cut != std::wstring::npos) path.erase(cut);
    path = PercentDecode(path);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (path.empty()) return ref;
    // For example, "img/a%20b.png?x" against "C:\doc" becomes "img\a b.png", which is relative and
    // so becomes "C:\doc\img\a b.png".
    const bool absolute = (path.size() > 1 && path[1] == L':') || path.compare(0, 2, L"\\\\") == 0;
    if (!absolute) {
        // A rooted path such as "\pic.png" is joined to the document's folder rather than to the
        // drive's root.
        if (path[0] == L'\\') path.erase(0, 1);
        path = baseDirectory + L"\\" + path;
    }
    ref.kind = ImageSourceKind::File;
    ref.text = std::move(path);
    return ref;
}

std::wstring PathHost(const std::wstring& path) {
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return {};
    // \\?\ and \\.\ open the device namespace: local drives there are fine, UNC names a host, and
    // anything else (pipes, volumes by device name) is not a picture file of this machine's folders.
    if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3])) {
        // A \\?\C: path is a local drive, so it has no host.
        if (path.size() >= 6 && IsAsciiLetter(path[4]) && path[5] == L':') return {};
        if (path.size() >= 8 && ToLowerCopy(path.substr(4, 3)) == L"unc" && IsSeparator(path[7])) {
            const std::wstring host = ToLowerCopy(Component(path, 8));
            // An empty UNC host still gives the marker, so the path is never taken as local.
            return host.empty() ? L"\\\\" : host;
        }
        // The marker starts with backslashes, which Component never returns, so it cannot equal a
        // real host: "\\.\pipe\x" gives "\\pipe".
        return L"\\\\" + ToLowerCopy(Component(path, 4));
    }
    const std::wstring host = ToLowerCopy(Component(path, 2));
    return host.empty() ? L"\\\\" : host;
}

bool PathNamesOtherHost(const std::wstring& path, const std::wstring& baseDirectory) {
    const std::wstring host = PathHost(path);
    // Example: "\\SRV\share\x.png" beside a folder "\\srv\share\docs" gives "srv" for both, so it
    // is false; local paths are never other.
    return !host.empty() && host != PathHost(baseDirectory);
}

namespace {

bool IsReservedDeviceName(std::wstring name) {
    // Windows drops what follows the first dot or colon and the spaces before it.
    name = ToLowerCopy(name.substr(0, name.find_first_of(L".:")));
    while (!name.empty() && name.back() == L' ') name.pop_back();
    // CONIN$ and CONOUT$ are matched whole; COM and LPT need exactly one trailing digit.
    if (name == L"con" || name == L"prn" || name == L"aux" || name == L"nul" || name == L"conin$" || name == L"conout$")
        return true;
    if (name.size() != 4 || (name.compare(0, 3, L"com") != 0 && name.compare(0, 3, L"lpt") != 0)) return false;
    const wchar_t digit = name[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

}  // namespace

bool IsDevicePath(const std::wstring& path) {
    if (path.size() >= 4 && IsSeparator(path[0]) && path[1] == L'?' && path[2] == L'?' && IsSeparator(path[3]))
        return true;
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
        IsSeparator(path[3])) {
        const bool drive = path.size() >= 7 && IsAsciiLetter(path[4]) && path[5] == L':' && IsSeparator(path[6]);
        const bool unc = path.size() >= 8 && ToLowerCopy(path.substr(4, 3)) == L"unc" && IsSeparator(path[7]);
        if (!drive && !unc) return true;
    }
    size_t start = path.find_last_of(L"\\/");
    start = start == std::wstring::npos ? 0 : start + 1;
    // "C:NUL" names the device as well as "C:\\NUL".
    if (start == 0 && path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == L':') start = 2;
    // For example, "C:\docs\com1 .txt" gives "com1 .txt", which cuts to "com1" and is reserved.
    return IsReservedDeviceName(path.substr(start));
}
