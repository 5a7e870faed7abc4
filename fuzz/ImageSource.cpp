// Fuzz target: the resolution of picture sources (data URIs, web addresses, file URLs and paths) and the
// host a path reaches. The first byte picks the document's folder, the rest is the source as UTF-16.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "images/ImageSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const wchar_t* const kFolders[] = {L"C:\\doc", L"\\\\server\\share\\doc", L"", L"\\\\?\\C:\\d"};
    const std::wstring folder = kFolders[data[0] % 4];
    std::wstring source;
    for (size_t i = 1; i + 1 < size; i += 2) source += wchar_t(data[i] | data[i + 1] << 8);
    const ImageSourceRef ref = ClassifyImageSource(source, folder);
    switch (ref.kind) {
        case ImageSourceKind::None:
            if (!ref.text.empty()) std::abort();
            break;
        case ImageSourceKind::DataUri:
            if (source.compare(0, 5, L"data:") != 0) std::abort();
            break;
        case ImageSourceKind::Web:
            if (ref.text != source) std::abort();
            break;
        case ImageSourceKind::File:
            if (ref.text.empty() || ref.text.find(L'/') != std::wstring::npos) std::abort();
            // A path is local exactly when it names no host.
            if (PathNamesOtherHost(ref.text, folder) != (!PathHost(ref.text).empty() && PathHost(ref.text) != PathHost(folder)))
                std::abort();
            break;
    }
    return 0;
}
