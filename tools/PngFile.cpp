#include "PngFile.h"

#include <wincodec.h>

#include "common/ScopedWin.h"

HRESULT WritePngFile(const std::wstring& path, const void* pixels, int width, int height) {
    ComRef<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  factory.OutVoid());
    if (FAILED(hr)) return hr;
    ComRef<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(stream.Out()))) return hr;
    if (FAILED(hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE))) return hr;
    ComRef<IWICBitmapEncoder> encoder;
    if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out()))) return hr;
    if (FAILED(hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache))) return hr;
    ComRef<IWICBitmapFrameEncode> frame;
    if (FAILED(hr = encoder->CreateNewFrame(frame.Out(), nullptr))) return hr;
    if (FAILED(hr = frame->Initialize(nullptr))) return hr;
    if (FAILED(hr = frame->SetSize(UINT(width), UINT(height)))) return hr;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    if (FAILED(hr = frame->SetPixelFormat(&format))) return hr;
    const UINT stride = UINT(width) * 4;
    if (FAILED(hr = frame->WritePixels(UINT(height), stride, stride * UINT(height),
                                       static_cast<BYTE*>(const_cast<void*>(pixels))))) {
        return hr;
    }
    if (FAILED(hr = frame->Commit())) return hr;
    return encoder->Commit();
}
