#include <objbase.h>

#include <algorithm>

#include "common/ScopedWin.h"
#include "images/Picture.h"
#include "images/Svg.h"
#include "images/WicExtras.h"

namespace {

// Encoded images above this are refused before COM is touched: the same limit as for image files.
constexpr size_t kMaxEncodedBytes = 134217728;
// The longer side of the stored pixels; larger images are scaled down while they are decoded, so that a
// picture never holds more than 64 MiB of pixels however large its file claims to be.
constexpr UINT kMaxPixelSide = 4096;

}  // namespace

bool Picture::Decode(const uint8_t* bytes, size_t count) {
    if (!bytes || count == 0 || count > kMaxEncodedBytes) return false;
    ComInitGuard com;
    ComRef<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.OutVoid())))
        return false;
    ComRef<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.Out()))) return false;
    // The stream only reads the bytes, though the interface takes them as writable.
    if (FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), DWORD(count)))) return false;
    ComRef<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.Out()))) {
        // No raster decoder knows the bytes: they may be an SVG document.
        std::vector<uint8_t> svgPixels;
        int32_t pw = 0, ph = 0, w = 0, h = 0;
        if (!RenderSvg(bytes, count, svgPixels, pw, ph, w, h)) return false;
        Assign(std::move(svgPixels), pw, ph, w, h);
        return true;
    }
    // Animated GIFs and multi-page TIFFs show their first frame.
    ComRef<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.Out()))) return false;
    UINT w = 0, h = 0;
    if (FAILED(frame->GetSize(&w, &h)) || w == 0 || h == 0) return false;

    IWICBitmapSource* source = frame.p;
    UINT targetW = w, targetH = h;
    ComRef<IWICBitmapScaler> scaler;
    const UINT longer = std::max(w, h);
    if (longer > kMaxPixelSide) {
        // Exact integer scaling: a floating-point factor can land the longer side one pixel short.
        targetW = std::max(1u, UINT(uint64_t(w) * kMaxPixelSide / longer));
        targetH = std::max(1u, UINT(uint64_t(h) * kMaxPixelSide / longer));
        if (FAILED(factory->CreateBitmapScaler(scaler.Out()))) return false;
        // The scaler pulls the frame through in pieces, so the full-size image is never copied.
        if (FAILED(scaler->Initialize(frame.p, targetW, targetH, WICBitmapInterpolationModeFant))) return false;
        source = scaler.p;
    }
    ComRef<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.Out()))) return false;
    if (FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return false;
    const UINT stride = targetW * 4;
    std::vector<uint8_t> decoded(size_t(stride) * targetH);
    if (FAILED(converter->CopyPixels(nullptr, stride, UINT(decoded.size()), decoded.data()))) return false;
    // The logical size stays the one the file declares; drawing stretches the smaller grid to it.
    Assign(std::move(decoded), int32_t(targetW), int32_t(targetH), int32_t(w), int32_t(h));
    return true;
}
