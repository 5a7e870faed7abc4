// WicExtras.h - the parts of the Windows Imaging Component interface that the mingw-w64 headers lack,
// declared from their documented values.
#pragma once

#include <wincodec.h>

// WICBitmapInterpolationModeHighQualityCubic (Windows 10): cubic interpolation with a wider kernel.
constexpr WICBitmapInterpolationMode kWicInterpolationHighQualityCubic = WICBitmapInterpolationMode(4);
