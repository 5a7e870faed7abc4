#include <objbase.h>

#include <algorithm>

#include "common/ScopedWin.h"
#include "images/ImageHeader.h"
#include "images/JpegDecode.h"
#include "images/Picture.h"
#include "images/PngStream.h"
#include "images/Svg.h"
#include "images/WicExtras.h"

namespace {

// Encoded images above this are refused before COM is touched: the same limit as for image files.
constexpr size_t kMaxEncodedBytes = 134217728;

// Fills pixels (w x h, 32bpp PBGRA) from a source of sourceW x sourceH, scaled when the sizes differ. The
// scaler pulls the source through in pieces, so it makes no full-size copy of its own.
bool CopyScaledPbgra(IWICImagingFactory* factory, IWICBitmapSource* source, UINT sourceW, UINT sourceH, UINT w, UINT h,
                     std::vector<uint8_t>& pixels) {
    ComRef<IWICBitmapScaler> scaler;
    if (sourceW != w || sourceH != h) {
        if (FAILED(factory->CreateBitmapScaler(scaler.Out())) ||
            FAILED(scaler->Initialize(source, w, h, WICBitmapInterpolationModeFant)))
            return false;
        source = scaler.p;
    }
    ComRef<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return false;
    pixels.assign(size_t(w) * h * 4, 0);
    return SUCCEEDED(converter->CopyPixels(nullptr, w * 4, UINT(pixels.size()), pixels.data()));
}

// Fills pixels (w x h, 32bpp PBGRA) from a frame that scales while it decodes, such as a JPEG frame that
// decodes at a half, a quarter or an eighth of its size: a big photograph is then never decoded whole.
// False when the frame offers nothing smaller than itself or any step fails; the caller then goes the
// ordinary way.
bool DecodeThroughTransform(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, UINT frameW, UINT frameH, UINT w,
                            UINT h, std::vector<uint8_t>& pixels) {
    ComRef<IWICBitmapSourceTransform> transform;
    if (FAILED(frame->QueryInterface(kIidWicBitmapSourceTransform, transform.OutVoid()))) return false;
    UINT closeW = w, closeH = h;
    if (FAILED(transform->GetClosestSize(&closeW, &closeH)) || closeW < w || closeH < h ||
        uint64_t(closeW) * closeH >= uint64_t(frameW) * frameH || !DecodeFitsBound(closeW, closeH, 4))
        return false;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (FAILED(transform->GetClosestPixelFormat(&format)) || format != GUID_WICPixelFormat32bppBGRA)
        format = GUID_WICPixelFormat24bppBGR;
    const UINT bpp = format == GUID_WICPixelFormat32bppBGRA ? 4 : 3;
    const UINT stride = (closeW * bpp + 3) & ~3u;
    std::vector<uint8_t> reduced;
    reduced.resize(size_t(stride) * closeH);
    if (FAILED(transform->CopyPixels(nullptr, closeW, closeH, &format, WICBitmapTransformRotate0, stride,
                                     UINT(reduced.size()), reduced.data())))
        return false;
    ComRef<IWICBitmap> bitmap;
    if (FAILED(factory->CreateBitmapFromMemory(closeW, closeH, format, stride, UINT(reduced.size()), reduced.data(),
                                               bitmap.Out())))
        return false;
    reduced = std::vector<uint8_t>();  // the bitmap holds its own copy
    return CopyScaledPbgra(factory, bitmap.p, closeW, closeH, w, h, pixels);
}

// The platform's container format of a format read here (PNG, decoded here, has none).
const GUID& ContainerFormat(ImageFormat format) {
    switch (format) {
        case ImageFormat::Jpeg: return GUID_ContainerFormatJpeg;
        case ImageFormat::Gif: return GUID_ContainerFormatGif;
        case ImageFormat::Bmp: return GUID_ContainerFormatBmp;
        case ImageFormat::Ico: return GUID_ContainerFormatIco;
        case ImageFormat::Tiff: return GUID_ContainerFormatTiff;
        case ImageFormat::Dds: return GUID_ContainerFormatDds;
        default: return GUID_NULL;
    }
}

}  // namespace

bool Picture::Decode(const uint8_t* bytes, size_t count) { return Decode(bytes, count, UINT64_MAX); }

bool Picture::Decode(const uint8_t* bytes, size_t count, uint64_t maxPixelBytes) {
    if (!bytes || count == 0 || count > kMaxEncodedBytes) return false;
    // The cost is decided from the header, before any decoder exists: some decode the whole frame as soon
    // as they are opened. A frame too large to decode, or whose stored pixels would pass what the caller
    // has left, is refused here.
    const ImageHeader header = ReadImageHeader(bytes, count);
    // An icon whose first image is a PNG shows that PNG, decoded as any other.
    if (header.format == ImageFormat::Ico && header.pngBytes > 0)
        return Decode(bytes + header.pngOffset, header.pngBytes, maxPixelBytes);
    if (header.format == ImageFormat::Png) {
        // Decoded a row at a time straight into the stored size, no further than its last row, and never by
        // the platform: its decoder reads every chunk, inflating compressed text however large, and the
        // data to their end, however far.
        StreamedPng png;
        if (StoredBytes(header.width, header.height) > maxPixelBytes || !DecodePngStreamed(bytes, count, png))
            return false;
        Assign(std::move(png.pixels), int32_t(png.storedWidth), int32_t(png.storedHeight), int32_t(png.width),
               int32_t(png.height));
        return true;
    }
    if (header.format == ImageFormat::Unknown) {
        // No raster format read here: the bytes may be an SVG document. No platform decoder is given bytes
        // whose structure was not judged.
        std::vector<uint8_t> svgPixels;
        int32_t pw = 0, ph = 0, w = 0, h = 0;
        if (!RenderSvg(bytes, count, svgPixels, pw, ph, w, h) || svgPixels.size() > maxPixelBytes) return false;
        Assign(std::move(svgPixels), pw, ph, w, h);
        return true;
    }
    if (header.format == ImageFormat::Jpeg) {
        // Decoded at the reduction its stored size allows, never whole where that is smaller. What that
        // decoder reads but cannot fit within its bounds is refused; what it does not read at all
        // (arithmetic coding, 12-bit samples, lossless frames) goes to the platform within the bounds below.
        DecodedJpeg jpeg;
        if (DecodeJpeg(bytes, count, maxPixelBytes, jpeg)) {
            Assign(std::move(jpeg.pixels), int32_t(jpeg.plan.storedWidth), int32_t(jpeg.plan.storedHeight),
                   int32_t(jpeg.plan.width), int32_t(jpeg.plan.height));
            return true;
        }
        if (jpeg.plan.readable) return false;
    }
    if (!header.sound || !DecodeFitsBound(header.width, header.height, header.bytesPerPixel) ||
        StoredBytes(header.width, header.height) > maxPixelBytes)
        return false;
    // The platform's decoder works through every scan over every block of the scan's components.
    if (header.format == ImageFormat::Jpeg && (header.scans > kMaxJpegScans || header.scanBlocks > kMaxJpegScanBlocks))
        return false;
    // Only the first frame is shown and judged, and some decoders read or decode every frame when they are
    // opened: they are given the first frame alone.
    std::vector<uint8_t> firstFrame;
    if (FirstFrameCopy(bytes, count, header, firstFrame)) {
        bytes = firstFrame.data();
        count = firstFrame.size();
    }
    ComInitGuard com;
    ComRef<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.OutVoid())))
        return false;
    ComRef<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.Out()))) return false;
    // The stream only reads the bytes, though the interface takes them as writable.
    if (FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), DWORD(count)))) return false;
    // The decoder of the format that was judged, not whichever codec of the machine claims the bytes first
    // (a camera codec takes TIFF-like files and walks more of them than was read here).
    ComRef<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoder(ContainerFormat(header.format), nullptr, decoder.Out())) ||
        FAILED(decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand)))
        return false;
    // Animated GIFs and multi-page TIFFs show their first frame.
    ComRef<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.Out()))) return false;
    UINT w = 0, h = 0;
    if (FAILED(frame->GetSize(&w, &h))) return false;
    // The decoder's own size is judged again: formats whose header is not read here, and decoders that
    // read a header otherwise, are held to the same bounds before any pixel is pulled.
    if (!DecodeFitsBound(w, h, header.bytesPerPixel) || StoredBytes(w, h) > maxPixelBytes) return false;
    UINT targetW = 0, targetH = 0;
    StoredSize(w, h, targetW, targetH);

    std::vector<uint8_t> decoded;
    if ((targetW == w && targetH == h) ||
        !DecodeThroughTransform(factory.p, frame.p, w, h, targetW, targetH, decoded)) {
        if (!CopyScaledPbgra(factory.p, frame.p, w, h, targetW, targetH, decoded)) return false;
    }
    // The logical size stays the one the file declares; drawing stretches the smaller grid to it.
    Assign(std::move(decoded), int32_t(targetW), int32_t(targetH), int32_t(w), int32_t(h));
    return true;
}
