#include "images/Picture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "common/ScopedWin.h"
#include "images/AreaShrink.h"
#include "images/WicExtras.h"

namespace {

// The colour that fills what a picture leaves transparent on a device that cannot blend: the paper.
constexpr COLORREF kPaperColour = RGB(255, 255, 255);
// Rows drawn over the paper at once: a picture at a printer's resolution can take hundreds of megabytes
// whole, so it is scaled and sent a band at a time.
constexpr size_t kPaperBandBytes = size_t(4) << 20;
// A picture drawn with rows wider than this is not drawn in bands: no device is that wide.
constexpr size_t kMaxBandRowBytes = size_t(64) << 20;

// The bitmaps kept by the pictures of the process, from the least recently drawn to the most recently drawn.
// A picture keeps a bitmap exactly while it is in the list. Pictures are drawn on the UI thread, but the last
// reference to one may be dropped on a download thread, whose destructor then leaves the list: hence the
// mutex around every change.
struct KeptList {
    std::mutex mutex;
    Picture* oldest = nullptr;
    Picture* newest = nullptr;
    size_t count = 0;
    uint64_t bytes = 0;
};

KeptList g_kept;

uint64_t BitmapBytes(int32_t width, int32_t height) { return uint64_t(width) * uint64_t(height) * 4; }

void Unlink(KeptList& list, Picture& picture) {
    (picture.keptBefore ? picture.keptBefore->keptAfter : list.oldest) = picture.keptAfter;
    (picture.keptAfter ? picture.keptAfter->keptBefore : list.newest) = picture.keptBefore;
    picture.keptBefore = picture.keptAfter = nullptr;
    --list.count;
    list.bytes -= BitmapBytes(picture.bitmapWidth, picture.bitmapHeight);
}

void Append(KeptList& list, Picture& picture) {
    picture.keptBefore = list.newest;
    picture.keptAfter = nullptr;
    (list.newest ? list.newest->keptAfter : list.oldest) = &picture;
    list.newest = &picture;
    ++list.count;
    list.bytes += BitmapBytes(picture.bitmapWidth, picture.bitmapHeight);
}

// Deletes the picture's bitmap and takes it out of the list. The caller holds the mutex.
void LetGo(KeptList& list, Picture& picture) {
    if (!picture.bitmap) return;
    Unlink(list, picture);
    DeleteObject(picture.bitmap);
    picture.bitmap = nullptr;
    picture.bitmapWidth = picture.bitmapHeight = 0;
}

// Keeps a new bitmap for the picture as the most recently drawn one, letting go of the least recently drawn
// ones until it fits the bounds.
void Keep(KeptList& list, Picture& picture, HBITMAP bitmap, int32_t width, int32_t height) {
    std::lock_guard<std::mutex> lock(list.mutex);
    LetGo(list, picture);
    const uint64_t bytes = BitmapBytes(width, height);
    while (list.oldest && (list.count >= kMaxKeptBitmaps || list.bytes + bytes > kMaxKeptBitmapBytes))
        LetGo(list, *list.oldest);
    picture.bitmap = bitmap;
    picture.bitmapWidth = width;
    picture.bitmapHeight = height;
    Append(list, picture);
}

// Makes the picture's kept bitmap the most recently drawn one.
void Touch(KeptList& list, Picture& picture) {
    std::lock_guard<std::mutex> lock(list.mutex);
    if (!picture.bitmap || list.newest == &picture) return;
    Unlink(list, picture);
    Append(list, picture);
}

bool IsPrinter(HDC hdc) {
    const int technology = GetDeviceCaps(hdc, TECHNOLOGY);
    return technology == DT_RASPRINTER || technology == DT_PLOTTER;
}

// The picture's pixels at a drawn size through WIC, or averaged by our own shrink for a picture that asks
// for it, read a band of rows at a time. The members are released in reverse order, COM last.
struct ScaledPixels {
    ComInitGuard com;
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICBitmap> source;
    ComRef<IWICBitmapScaler> scaler;  // none when drawn at the pixel size
    int32_t drawWidth = 0;
    const Picture* averaged = nullptr;  // shrunk by `shrink` instead
    AreaShrink shrink;

    // False when WIC cannot be had or any step fails.
    bool Open(const Picture& picture, int32_t width, int32_t height) {
        drawWidth = width;
        if (picture.averaged && (width < picture.pixelWidth || height < picture.pixelHeight) &&
            picture.pixels.size() == BitmapBytes(picture.pixelWidth, picture.pixelHeight) &&
            PrepareAreaShrink(shrink, picture.pixelWidth, picture.pixelHeight, width, height)) {
            averaged = &picture;
            return true;
        }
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
        if (averaged) {
            AreaShrinkRows(shrink, averaged->pixels.data(), top, rows, bits);
            return true;
        }
        return scaler ? SUCCEEDED(scaler->CopyPixels(&band, stride, size, bits))
                      : SUCCEEDED(source->CopyPixels(&band, stride, size, bits));
    }
};

// The header of a top-down 32 bpp DIB of the given size.
BITMAPINFO TopDownInfo(int32_t width, int32_t height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A top-down 32 bpp DIB of the picture's pixels at the drawn size; null when it cannot be made or filled.
HBITMAP MakeBitmap(const Picture& picture, int32_t width, int32_t height) {
    const BITMAPINFO info = TopDownInfo(width, height);
    void* bits = nullptr;
    AutoDeleteObject<HBITMAP> dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib) return nullptr;
    if (width == picture.pixelWidth && height == picture.pixelHeight &&
        picture.pixels.size() == BitmapBytes(width, height)) {
        // At its own size the picture is its pixels: no scaler is needed.
        std::memcpy(bits, picture.pixels.data(), size_t(BitmapBytes(width, height)));
        return dib.Detach();
    }
    ScaledPixels scaled;
    if (!scaled.Open(picture, width, height) || !scaled.CopyRows(0, height, static_cast<BYTE*>(bits))) return nullptr;
    return dib.Detach();
}

// Scales the rows of the picture at its drawn size that lie inside the device's clip box into a DIB section,
// a band of at most bandBytes (at least one row) at a time, and hands each band to
// drawBand(dib, bits, top, rows), which says whether it was drawn. Returns the number of bands drawn.
template <typename DrawBand>
int ForVisibleBands(const Picture& picture, HDC hdc, int32_t x, int32_t y, int32_t drawWidth, int32_t drawHeight,
                    size_t bandBytes, DrawBand drawBand) {
    if (picture.pixels.empty() || drawWidth < 1 || drawHeight < 1) return 0;
    // Counted in 64 bits: a 32-bit size_t would wrap for a width above 2^30.
    if (uint64_t(drawWidth) * 4 > kMaxBandRowBytes) return 0;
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
    const BITMAPINFO info = TopDownInfo(drawWidth, bandRows);
    void* bits = nullptr;
    AutoDeleteObject<HBITMAP> dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib) return 0;
    ScaledPixels scaled;
    if (!scaled.Open(picture, drawWidth, drawHeight)) return 0;
    int bands = 0;
    for (int32_t top = first; top < last; top += bandRows) {
        const int32_t rows = std::min(bandRows, last - top);
        if (!scaled.CopyRows(top, rows, static_cast<BYTE*>(bits)) ||
            !drawBand(dib.handle, static_cast<BYTE*>(bits), top, rows))
            break;
        ++bands;
    }
    return bands;
}

// Blends the bitmap's top rows onto the device at (x, y).
bool BlendBitmap(HDC hdc, HBITMAP bitmap, int32_t x, int32_t y, int32_t width, int32_t rows) {
    AutoDeleteDC memory(hdc);
    if (!memory.hdc) return false;
    ScopedSelectObject selected(memory.hdc, bitmap);
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return AlphaBlend(hdc, x, y, width, rows, memory.hdc, 0, 0, width, rows, blend) != FALSE;
}

// Draws the part of the picture inside the clip box with per-pixel alpha, a band at a time, keeping nothing;
// false when a band could not be blended.
bool BlendVisibleBands(const Picture& picture, HDC hdc, int32_t x, int32_t y, int32_t drawWidth, int32_t drawHeight) {
    bool blended = true;
    ForVisibleBands(picture, hdc, x, y, drawWidth, drawHeight, kPaperBandBytes,
                    [&](HBITMAP dib, BYTE*, int32_t top, int32_t rows) {
                        blended = BlendBitmap(hdc, dib, x, y + top, drawWidth, rows);
                        return blended;
                    });
    return blended;
}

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
    BITMAPINFO info = TopDownInfo(drawWidth, 0);
    return ForVisibleBands(picture, hdc, x, y, drawWidth, drawHeight, bandBytes,
                           [&](HBITMAP, BYTE* bits, int32_t top, int32_t rows) {
                               BlendOverPaper(bits, size_t(drawWidth) * size_t(rows), paper);
                               info.bmiHeader.biHeight = -rows;
                               StretchDIBits(hdc, x, y + top, drawWidth, rows, 0, 0, drawWidth, rows, bits, &info,
                                             DIB_RGB_COLORS, SRCCOPY);
                               return true;
                           });
}

Picture::~Picture() {
    // Under the mutex even to look: the UI thread may be letting this bitmap go while a download thread drops
    // the last reference.
    std::lock_guard<std::mutex> lock(g_kept.mutex);
    LetGo(g_kept, *this);
}

KeptBitmaps CountKeptBitmaps() {
    std::lock_guard<std::mutex> lock(g_kept.mutex);
    KeptBitmaps kept;
    kept.count = g_kept.count;
    kept.bytes = g_kept.bytes;
    return kept;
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
    // A printer without blending refuses AlphaBlend and would print nothing.
    if (!DeviceBlendsPixels(hdc)) {
        DrawPictureOverPaper(*this, hdc, x, y, drawWidth, drawHeight, kPaperColour, kPaperBandBytes);
        return;
    }
    // A printer's size would only take the place of the screen's bitmap for one job, and a bitmap too large
    // to keep would push out all the others: both are drawn as far as they show, a band at a time.
    const bool printer = IsPrinter(hdc);
    if (printer || BitmapBytes(drawWidth, drawHeight) > kMaxKeptBitmapBytes) {
        if (!printer) {
            std::lock_guard<std::mutex> lock(g_kept.mutex);
            LetGo(g_kept, *this);
        }
        // A printer driver that claims blending and then refuses it still gets the picture.
        if (!BlendVisibleBands(*this, hdc, x, y, drawWidth, drawHeight) && printer)
            DrawPictureOverPaper(*this, hdc, x, y, drawWidth, drawHeight, kPaperColour, kPaperBandBytes);
        return;
    }
    if (bitmap && bitmapWidth == drawWidth && bitmapHeight == drawHeight) {
        Touch(g_kept, *this);
    } else {
        HBITMAP made = MakeBitmap(*this, drawWidth, drawHeight);
        if (!made) return;  // left without a bitmap, so the next draw tries again
        Keep(g_kept, *this, made, drawWidth, drawHeight);
    }
    BlendBitmap(hdc, bitmap, x, y, drawWidth, drawHeight);
}
