// WicExtras.h - the parts of the Windows Imaging Component interface that the mingw-w64 headers lack,
// declared from their documented values.
#pragma once

#include <wincodec.h>

// WICBitmapInterpolationModeHighQualityCubic (Windows 10): cubic interpolation with a wider kernel.
constexpr WICBitmapInterpolationMode kWicInterpolationHighQualityCubic = WICBitmapInterpolationMode(4);

// IWICBitmapSourceTransform: a frame that can scale (and convert) while it decodes, such as JPEG's.
struct IWICBitmapSourceTransform : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height,
                                                 WICPixelFormatGUID* format, WICBitmapTransformOptions transform,
                                                 UINT stride, UINT bufferSize, BYTE* buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) = 0;
};
// {3B16811B-6A43-4EC9-B713-3D5A0C13B940}
constexpr IID kIidWicBitmapSourceTransform = {
    0x3b16811b, 0x6a43, 0x4ec9, {0xb7, 0x13, 0x3d, 0x5a, 0x0c, 0x13, 0xb9, 0x40}};
