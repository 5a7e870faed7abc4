#include "images/Picture.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "common/ScopedWin.h"
#include "images/WicExtras.h"

namespace {

// The colour that fills what a picture leaves transparent on a device that cannot blend: the paper.
constexpr COLORREF kPaperColour = RGB(255, 255, 255);
// Rows drawn over the paper at once: a picture at a printer's resolution can take hundreds of megabytes
// whole, so it is scaled and sent a band at a time.
constexpr size_t kPaperBandBytes = size_t(4) << 20;
// A picture drawn with rows wider than this is not drawn over the paper: no device is that wide.
constexpr size_t kMaxPaperRowBytes = size_t(64) << 20;

bool IsPrinter(HDC hdc) {
    const int technology = GetDeviceCaps(hdc, TECHNOLOGY);
    return technology == DT_RASPRINTER || technology == DT_PLOTTER;
}

// The picture's pixels at a drawn size through WIC, read a band of rows at a time. The members are released
// in reverse order, COM last.
struct ScaledPixels {
    ComInitGuard com;
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICBitmap> source;
    ComRef<IWICBitmapScaler> scaler;  // none when drawn at the pixel size
    int32_t drawWidth = 0;

    // False when WIC cannot be had or any step fails.
    bool Open(const Picture& picture, int32_t width, int32_t height) {
        drawWidth = width;
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.Out()))))
            return false;
        // WIC only reads the buffer here, though the interface takes it as writable.
        auto* data = const_cast<BYTE*>(picture.pixels.data());
        if (FAILED(factory->CreateBitmapFromMemory(UINT(picture.pixelWidth), UINT(picture.pixelHeight),
                                                   GUID_WICPixelFormat32bppPBGRA, UINT(picture.pixelWidth) * 4,
                                                   UINT(picture.pixels.size()), data, source.Out())))
            return false;
        if (width == picture.pixelWidth && height == picture.pixelHeight) return true;
        if (FAILED(factory->CreateBitmapScaler(scaler.Out()))) return false;
        // Fant averages when shrinking; cubic keeps enlargements smooth. Only the widths decide.
        WICBitmapInterpolationMode mode =
            width < picture.pixelWidth ? WICBitmapInterpolationModeFant : kWicInterpolationHighQualityCubic;
        return SUCCEEDED(scaler->Initialize(source.p, UINT(width), UINT(height), mode)) ||
               SUCCEEDED(scaler->Initialize(source.p, UINT(width), UINT(height), WICBitmapInterpolationModeFant));
    }

    // Fills bits (stride drawWidth * 4) with the rows [top, top + rows) of the drawn size.
    bool CopyRows(int32_t top, int32_t rows, BYTE* bits) {
        const WICRect band = {0, top, drawWidth, rows};
        const UINT stride = UINT(drawWidth) * 4;
        const UINT size = stride * UINT(rows);
        return scaler ? SUCCEEDED(scaler->CopyPixels(&band, stride, size, bits))
                      : SUCCEEDED(source->CopyPixels(&band, stride, size, bits));
    }
};

}  // namespace

bool DeviceBlendsPixels(HDC hdc) {
    // Screens and memory contexts blend whatever they report (wine reports no blending for them at all);
    // a printer blends only when its driver says so.
    return !IsPrinter(hdc) || (GetDeviceCaps(hdc, SHADEBLENDCAPS) & SB_PIXEL_ALPHA) != 0;
}

void BlendOverPaper(uint8_t* bgra, size_t count, COLORREF paper) {
    const int paperBgr[3] = {GetBValue(paper), GetGValue(paper), GetRValue(paper)};
    for (size_t i = 0; i < count; ++i, bgra += 4) {
        const int uncovered = 255 - bgra[3];
        for (int c = 0; c < 3; ++c) {
            // A colour above its alpha is not premultiplied: the sum is capped rather than wrapped.
            const int value = bgra[c] + (paperBgr[c] * uncovered + 127) / 255;
            bgra[c] = uint8_t(value > 255 ? 255 : value);
        }
        bgra[3] = 0;
    }
}

int DrawPictureOverPaper(const Picture& picture, HDC hdc, int32_t x, int32_t y, int32_t drawWidth, int32_t drawHeight,
                         COLORREF paper, size_t bandBytes) {
    if (picture.pixels.empty() || drawWidth < 1 || drawHeight < 1) return 0;
    // Counted in 64 bits: a 32-bit size_t would wrap for a width above 2^30.
    if (uint64_t(drawWidth) * 4 > kMaxPaperRowBytes) return 0;
    const size_t rowBytes = size_t(drawWidth) * 4;
    // Only the rows inside the clip are scaled and sent: a picture across a page break is drawn on each
    // page, each time with the part that page shows.
    RECT box;
    if (GetClipBox(hdc, &box) == NULLREGION) return 0;
    if (box.right <= x || int64_t(box.left) >= int64_t(x) + drawWidth) return 0;
    const int32_t first = int32_t(std::max<int64_t>(0, int64_t(box.top) - y));
    const int32_t last = int32_t(std::min<int64_t>(drawHeight, int64_t(box.bottom) - y));
    if (first >= last) return 0;
    const int32_t bandRows = int32_t(std::min<size_t>(size_t(last - first), std::max<size_t>(1, bandBytes / rowBytes)));
    std::unique_ptr<BYTE[]> bits(new (std::nothrow) BYTE[rowBytes * size_t(bandRows)]);
    if (!bits) return 0;
    ScaledPixels scaled;
    if (!scaled.Open(picture, drawWidth, drawHeight)) return 0;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = drawWidth;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    int bands = 0;
    for (int32_t top = first; top < last; top += bandRows) {
        const int32_t rows = std::min(bandRows, last - top);
        if (!scaled.CopyRows(top, rows, bits.get())) break;
        BlendOverPaper(bits.get(), size_t(drawWidth) * size_t(rows), paper);
        info.bmiHeader.biHeight = -rows;
        StretchDIBits(hdc, x, y + top, drawWidth, rows, 0, 0, drawWidth, rows, bits.get(), &info, DIB_RGB_COLORS,
                      SRCCOPY);
        ++bands;
    }
    return bands;
}

Picture::~Picture() {
    if (bitmap) DeleteObject(bitmap);
}

void Picture::Assign(std::vector<uint8_t>&& pixelData, int32_t pixelW, int32_t pixelH, int32_t logicalW,
                     int32_t logicalH) {
    pixels = std::move(pixelData);
    pixelData.clear();
    pixelWidth = pixelW;
    pixelHeight = pixelH;
    width = logicalW;
    height = logicalH;
}

void Picture::Draw(HDC hdc, int32_t x, int32_t y, int32_t drawWidth, int32_t drawHeight) {
    if (pixels.empty() || drawWidth < 1 || drawHeight < 1) return;
    // A printer without blending refuses AlphaBlend and would print nothing. The bitmap cached for the
    // screen is left as it is: the printer's size would only replace it for one job.
    if (!DeviceBlendsPixels(hdc)) {
        DrawPictureOverPaper(*this, hdc, x, y, drawWidth, drawHeight, kPaperColour, kPaperBandBytes);
        return;
    }
    if (!bitmap || bitmapWidth != drawWidth || bitmapHeight != drawHeight) {
        if (bitmap) DeleteObject(bitmap);
        bitmap = nullptr;
        bitmapWidth = bitmapHeight = 0;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = drawWidth;
        info.bmiHeader.biHeight = -drawHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!dib) return;
        bool filled;
        {
            ScaledPixels scaled;
            filled =
                scaled.Open(*this, drawWidth, drawHeight) && scaled.CopyRows(0, drawHeight, static_cast<BYTE*>(bits));
        }
        if (!filled) {
            // Left without a bitmap, so the next draw tries again.
            DeleteObject(dib);
            return;
        }
        bitmap = dib;
        bitmapWidth = drawWidth;
        bitmapHeight = drawHeight;
    }
    bool blended = false;
    {
        AutoDeleteDC memory(hdc);
        if (!memory.hdc) return;
        ScopedSelectObject selected(memory.hdc, bitmap);
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        blended = AlphaBlend(hdc, x, y, drawWidth, drawHeight, memory.hdc, 0, 0, drawWidth, drawHeight, blend) != FALSE;
    }
    // A printer driver that claims blending and then refuses it still gets the picture.
    if (!blended && IsPrinter(hdc))
        DrawPictureOverPaper(*this, hdc, x, y, drawWidth, drawHeight, kPaperColour, kPaperBandBytes);
}
