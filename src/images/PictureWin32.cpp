#include "images/Picture.h"

#include <utility>

#include "common/ScopedWin.h"
#include "images/WicExtras.h"

namespace {

// Fills bits (drawWidth x drawHeight, stride drawWidth * 4) with the picture's pixels, scaled when the
// sizes differ. False when WIC cannot be had or any step fails.
bool ScalePixels(const Picture& picture, int32_t drawWidth, int32_t drawHeight, void* bits) {
    ComInitGuard com;
    ComRef<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out()))))
        return false;
    ComRef<IWICBitmap> source;
    // WIC only reads the buffer here, though the interface takes it as writable.
    auto* data = const_cast<BYTE*>(picture.pixels.data());
    if (FAILED(factory->CreateBitmapFromMemory(UINT(picture.pixelWidth), UINT(picture.pixelHeight),
                                               GUID_WICPixelFormat32bppPBGRA, UINT(picture.pixelWidth) * 4,
                                               UINT(picture.pixels.size()), data, source.Out())))
        return false;
    const UINT stride = UINT(drawWidth) * 4;
    const UINT size = stride * UINT(drawHeight);
    if (drawWidth == picture.pixelWidth && drawHeight == picture.pixelHeight)
        return SUCCEEDED(source->CopyPixels(nullptr, stride, size, static_cast<BYTE*>(bits)));
    ComRef<IWICBitmapScaler> scaler;
    if (FAILED(factory->CreateBitmapScaler(scaler.Out()))) return false;
    // Fant averages when shrinking; cubic keeps enlargements smooth. Only the widths decide.
    WICBitmapInterpolationMode mode =
        drawWidth < picture.pixelWidth ? WICBitmapInterpolationModeFant : kWicInterpolationHighQualityCubic;
    if (FAILED(scaler->Initialize(source.p, UINT(drawWidth), UINT(drawHeight), mode)) &&
        FAILED(scaler->Initialize(source.p, UINT(drawWidth), UINT(drawHeight), WICBitmapInterpolationModeFant)))
        return false;
    return SUCCEEDED(scaler->CopyPixels(nullptr, stride, size, static_cast<BYTE*>(bits)));
}

}  // namespace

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
        if (!ScalePixels(*this, drawWidth, drawHeight, bits)) {
            // Left without a bitmap, so the next draw tries again.
            DeleteObject(dib);
            return;
        }
        bitmap = dib;
        bitmapWidth = drawWidth;
        bitmapHeight = drawHeight;
    }
    AutoDeleteDC memory(hdc);
    if (!memory.hdc) return;
    ScopedSelectObject selected(memory.hdc, bitmap);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(hdc, x, y, drawWidth, drawHeight, memory.hdc, 0, 0, drawWidth, drawHeight, blend);
}
