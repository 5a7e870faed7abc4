// PngFile.h - writes 32-bit pixels (top-down rows of blue, green, red and an unused byte) as a PNG file
// through WIC, for the tools' pictures of pages and windows. COM must be initialised on the calling thread.
#pragma once

#include <windows.h>

#include <string>

HRESULT WritePngFile(const std::wstring& path, const void* pixels, int width, int height);
