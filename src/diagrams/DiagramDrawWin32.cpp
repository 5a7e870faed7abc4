#include "diagrams/DiagramDraw.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "diagrams/FrameText.h"
#include "diagrams/Raster.h"

namespace {

// Room around every drawing, on each side.
constexpr double kMargin = 12;
// The narrowest display width the layout is given, whatever its box.
constexpr int kMinDisplayWidth = 40;
// A drawing wider than its box is shrunk to the box only this far: its 15 px labels stay 10 px high at
// 100 % and its 13 px ones near 9; a wider one stays at this share and reaches past the box, which the page
// widens for, as for a wide table.
constexpr double kMinDisplayShare = 2.0 / 3.0;
// Supersampling makes edges smooth when the picture is drawn scaled down; 4 is as good as the eye sees.
constexpr int kMaxSupersample = 4;
constexpr int kMinSupersample = 2;
// The bitmap's pixels in all (f * f * natural size) and on one side: 64 MB at most for one diagram.
constexpr double kMaxFramePixels = 16000000;
constexpr double kMaxFrameSide = 16000;
// A rectangle's outline spanning more device pixels than this is stroked side by side: under wine a stroke
// costs about 2 ns for each pixel it spans and some 30 us a call.
constexpr double kSplitStrokeArea = 60000;

// Curves are cut into lines no further than this from them, in device pixels: finer than GDI+'s own
// flattening (a quarter of a pixel), so that an outline looks as it did.
constexpr double kFlatness = 0.2;
// A curve is cut into at most this many lines: one across the largest frame needs about 500.
constexpr int kMaxCurveLines = 1024;

bool gdiplusStarted = false;
ULONG_PTR gdiplusToken = 0;

// The pixel buffers of freed diagram pictures, kept for the next drawing: the C runtime's heap under wine
// gives a block this large back to the system when it is freed, and each page of a fresh one then faults
// when first written (tens of microseconds each, more than drawing most pictures costs). Bounded in number
// and bytes; ReleaseDiagramFrames empties it.
constexpr size_t kMinKeptFrameBytes = 256 * 1024;
constexpr size_t kMaxKeptFrameBytes = 32u << 20;
constexpr size_t kMaxKeptFrames = 8;

// What a kept buffer holds: its pixels, and where its picture drew, so that only that is cleared when the
// buffer is drawn into again at the same width (most of a picture is often clear). Each row's pixels
// [from, to) of a frame `width` wide may be other than clear, none outside them; a width of 0 says
// nothing, any pixel may.
struct FrameLeftovers {
    int width = 0;
    std::vector<int> from, to;
};
struct KeptFrame {
    std::vector<uint8_t> pixels;
    FrameLeftovers left;
};

struct FramePool {
    std::mutex mutex;
    std::vector<KeptFrame> frames;  // oldest first
    size_t bytes = 0;
    ~FramePool();
};

// Set once the pool is gone, at unload: a picture freed later frees its pixels itself.
bool g_framePoolClosed = false;
FramePool g_framePool;

FramePool::~FramePool() { g_framePoolClosed = true; }

// A buffer of the size: a kept one of at least that size and at most twice it when there is one. A fresh
// one is zeroed as made; a kept one is cleared too unless `leaveKept` (then its pixels are cleared as
// they are drawn on, and `rows` learns which of them its picture drew on, for a frame `width` wide),
// which returns whether it was left as it was.
std::vector<uint8_t> TakeFrame(size_t bytes, bool& leaveKept, int width, RasterRows& rows) {
    std::vector<uint8_t> frame;
    FrameLeftovers left;
    if (bytes >= kMinKeptFrameBytes) {
        std::lock_guard<std::mutex> lock(g_framePool.mutex);
        auto& frames = g_framePool.frames;
        auto best = frames.end();
        for (auto it = frames.begin(); it != frames.end(); ++it)
            if (it->pixels.capacity() >= bytes && it->pixels.capacity() / 2 <= bytes &&
                (best == frames.end() || it->pixels.capacity() < best->pixels.capacity()))
                best = it;
        if (best != frames.end()) {
            frame = std::move(best->pixels);
            left = std::move(best->left);
            g_framePool.bytes -= frame.capacity();
            frames.erase(best);
        }
    }
    // Kept pixels are cleared where they are, in memory already mapped; a fresh buffer is zeroed as made.
    if (frame.capacity() >= bytes) {
        frame.resize(std::min(frame.size(), bytes));
        if (!leaveKept) std::fill(frame.begin(), frame.end(), uint8_t(0));
        // Rows past the picture that drew here lie in what the buffer grows by, which is zeroed.
        const size_t heldRows = width > 0 ? frame.size() / (size_t(width) * 4) : 0;
        if (leaveKept && left.width == width && width > 0 && left.from.size() >= heldRows) {
            rows.heldFrom.assign(bytes / (size_t(width) * 4), 0);
            rows.heldTo.assign(rows.heldFrom.size(), 0);
            for (size_t y = 0; y < std::min(heldRows, rows.heldFrom.size()); ++y) {
                rows.heldFrom[y] = left.from[y];
                rows.heldTo[y] = left.to[y];
            }
        }
        frame.resize(bytes);  // what it grows by is zeroed
    } else {
        frame = std::vector<uint8_t>(bytes);
        leaveKept = false;
    }
    return frame;
}

void KeepFrame(std::vector<uint8_t>&& frame, FrameLeftovers&& left) {
    const size_t bytes = frame.capacity();
    if (g_framePoolClosed || bytes < kMinKeptFrameBytes || bytes > kMaxKeptFrameBytes) return;
    std::lock_guard<std::mutex> lock(g_framePool.mutex);
    auto& frames = g_framePool.frames;
    while (!frames.empty() && (frames.size() >= kMaxKeptFrames || g_framePool.bytes + bytes > kMaxKeptFrameBytes)) {
        g_framePool.bytes -= frames.front().pixels.capacity();
        frames.erase(frames.begin());
    }
    try {
        frames.push_back(KeptFrame{std::move(frame), std::move(left)});
        g_framePool.bytes += bytes;
    } catch (const std::bad_alloc&) {
        // Not kept: the buffer is freed with the picture.
    }
}

// Frees a diagram picture and keeps its pixel buffer, with where the picture drew.
struct FreePicture {
    mutable FrameLeftovers left;
    void operator()(Picture* picture) const {
        std::vector<uint8_t> pixels = std::move(picture->pixels);
        delete picture;
        KeepFrame(std::move(pixels), std::move(left));
    }
};

}  // namespace

void ReleaseDiagramFrames() {
    ReleaseFrameText();
    if (g_framePoolClosed) return;
    std::vector<KeptFrame> frames;
    {
        std::lock_guard<std::mutex> lock(g_framePool.mutex);
        frames.swap(g_framePool.frames);
        g_framePool.bytes = 0;
    }
}

size_t KeptDiagramFrameBytes() {
    if (g_framePoolClosed) return 0;
    std::lock_guard<std::mutex> lock(g_framePool.mutex);
    return g_framePool.bytes;
}

std::unique_ptr<Gdiplus::FontFamily> FindFontFamily(const std::wstring& name) {
    auto family = std::make_unique<Gdiplus::FontFamily>(name.c_str());
    if (family->GetLastStatus() != Gdiplus::Ok || !family->IsAvailable()) return nullptr;
    return family;
}

std::unique_ptr<Gdiplus::Font> MakeDiagramFont(const Gdiplus::FontFamily* family, double px, int style) {
    if (!family) return nullptr;
    return std::make_unique<Gdiplus::Font>(family, Gdiplus::REAL(px), style, Gdiplus::UnitPixel);
}

bool EnsureGdiplusStarted() {
    if (gdiplusStarted) return true;
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread and codecs on
    gdiplusStarted = Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr) == Gdiplus::Ok;
    return gdiplusStarted;
}

DiagramFonts CreateDiagramFonts(const std::wstring& fontName) {
    DiagramFonts fonts;
    fonts.family = FindFontFamily(fontName);
    fonts.fallbackFamily = std::make_unique<Gdiplus::FontFamily>(L"Segoe UI");
    const Gdiplus::FontFamily* family = fonts.family ? fonts.family.get() : fonts.fallbackFamily.get();
    fonts.textFont = MakeDiagramFont(family, 15, Gdiplus::FontStyleRegular);
    fonts.smallFont = MakeDiagramFont(family, 13, Gdiplus::FontStyleRegular);
    fonts.boldFont = MakeDiagramFont(family, 15, Gdiplus::FontStyleBold);
    fonts.titleFont = MakeDiagramFont(family, 18, Gdiplus::FontStyleBold);
    return fonts;
}

void MeasureText(Gdiplus::Graphics& graphics,
                 const Gdiplus::Font& font,
                 const std::wstring& text,
                 double& width,
                 double& height) {
    width = height = 0;
    if (text.empty()) return;
    std::unique_ptr<Gdiplus::StringFormat> format(Gdiplus::StringFormat::GenericTypographic()->Clone());
    Gdiplus::RectF bounds;
    graphics.MeasureString(text.c_str(), INT(text.size()), &font, Gdiplus::PointF(0, 0), format.get(), &bounds);
    width = double(bounds.Width) + 2;
    height = double(bounds.Height);
}

void DrawTextInRect(Gdiplus::Graphics& graphics,
                    const std::wstring& text,
                    const Gdiplus::Font& font,
                    double x,
                    double y,
                    double width,
                    double height,
                    uint32_t colour,
                    int alignment) {
    Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
    format.SetAlignment(alignment == 0   ? Gdiplus::StringAlignmentNear
                        : alignment == 1 ? Gdiplus::StringAlignmentCenter
                                         : Gdiplus::StringAlignmentFar);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const Gdiplus::RectF rect{Gdiplus::REAL(x), Gdiplus::REAL(y), Gdiplus::REAL(width), Gdiplus::REAL(height)};
    DrawDiagramString(graphics, text, font, rect, format, false, colour);
}

Gdiplus::Color GdiplusColor(uint32_t colour) {
    return Gdiplus::Color(255, BYTE(colour & 0xFF), BYTE((colour >> 8) & 0xFF), BYTE((colour >> 16) & 0xFF));
}

std::shared_ptr<Picture> RenderChartToPicture(double contentWidth,
                                              double contentHeight,
                                              double scale,
                                              int availableWidth,
                                              int& displayWidth,
                                              int& displayHeight,
                                              const DiagramDrawing& draw,
                                              FrameClearing clearing) {
    return RenderToPicture(contentWidth, contentHeight, 0, 0, scale, availableWidth, displayWidth, displayHeight,
                           [&](Gdiplus::Graphics& graphics, const FramePixels&) { draw(graphics); }, clearing);
}

bool MapToDevice(const Gdiplus::Graphics& graphics, DeviceMapping& mapping) {
    Gdiplus::Matrix matrix;
    if (graphics.GetTransform(&matrix) != Gdiplus::Ok) return false;
    Gdiplus::REAL m[6] = {};
    if (matrix.GetElements(m) != Gdiplus::Ok) return false;
    if (m[1] != 0 || m[2] != 0 || !(m[0] > 0) || !(m[3] > 0)) return false;
    mapping = DeviceMapping{m[0], m[3], m[4], m[5]};
    return true;
}

void StrokeRectangle(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, double x, double y, double w, double h) {
    using Gdiplus::REAL;
    if (RasterStrokeRoundedRectangle(graphics, pen, x, y, w, h, 0)) return;
    {
        Gdiplus::GraphicsPath outline;
        outline.AddRectangle(Gdiplus::RectF(REAL(x), REAL(y), REAL(w), REAL(h)));
        if (RasterStrokePath(graphics, pen, outline)) return;
    }
    SettleFrame(graphics);
    DeviceMapping device;
    const double half = pen.GetWidth() / 2;
    if (!MapToDevice(graphics, device) || w <= 2 * half || h <= 2 * half ||
        (device.X(x + w) - device.X(x)) * (device.Y(y + h) - device.Y(y)) < kSplitStrokeArea) {
        graphics.DrawRectangle(&pen, REAL(x), REAL(y), REAL(w), REAL(h));
        return;
    }
    graphics.DrawLine(&pen, REAL(x - half), REAL(y), REAL(x + w + half), REAL(y));
    graphics.DrawLine(&pen, REAL(x + w), REAL(y + half), REAL(x + w), REAL(y + h - half));
    graphics.DrawLine(&pen, REAL(x + w + half), REAL(y + h), REAL(x - half), REAL(y + h));
    graphics.DrawLine(&pen, REAL(x), REAL(y + h - half), REAL(x), REAL(y + half));
}

namespace {

// The lines a cubic Bezier is cut into: by Wang's bound, n lines of equal parameter steps keep within
// 3/4 * d / n^2 of the curve, d the largest second difference of its control points.
int CurveLineCount(const Gdiplus::PointF* p, double scale) {
    double d = 0;
    for (int i = 0; i < 2; ++i)
        d = std::max(
            d, std::hypot(double(p[i].X) - 2 * p[i + 1].X + p[i + 2].X, double(p[i].Y) - 2 * p[i + 1].Y + p[i + 2].Y));
    const double n = std::ceil(std::sqrt(0.75 * d * scale / kFlatness));
    return n >= 1 ? int(std::min(n, double(kMaxCurveLines))) : 1;  // also for a curve not finite
}

// Device pixels per unit at most, in any direction, of the graphics object's transform.
double DeviceScale(const Gdiplus::Graphics& graphics) {
    Gdiplus::Matrix matrix;
    Gdiplus::REAL m[6] = {};
    if (graphics.GetTransform(&matrix) != Gdiplus::Ok || matrix.GetElements(m) != Gdiplus::Ok) return kMaxSupersample;
    const double scale = std::max(std::hypot(m[0], m[1]), std::hypot(m[2], m[3]));
    return std::isfinite(scale) && scale > 0 ? scale : kMaxSupersample;
}

}  // namespace

void FlattenCurves(const Gdiplus::PointF* points, const BYTE* types, int count, double scale,
                   std::vector<Gdiplus::PointF>& flatPoints, std::vector<BYTE>& flatTypes) {
    flatPoints.clear();
    flatTypes.clear();
    for (int i = 0; i < count; ++i) {
        const BYTE kind = types[i] & Gdiplus::PathPointTypePathTypeMask;
        if (kind != Gdiplus::PathPointTypeBezier) {
            flatPoints.push_back(points[i]);
            flatTypes.push_back(types[i]);
            continue;
        }
        if (i == 0 || i + 2 >= count) {  // no whole curve: its points are joined by lines
            flatPoints.push_back(points[i]);
            flatTypes.push_back(BYTE(Gdiplus::PathPointTypeLine | (types[i] & ~Gdiplus::PathPointTypePathTypeMask)));
            continue;
        }
        // The curve's last point carries the figure's closing (and any marker) on to the last line.
        const BYTE flags = BYTE(types[i + 2] & ~Gdiplus::PathPointTypePathTypeMask);
        const Gdiplus::PointF* c = points + i - 1;
        const int n = CurveLineCount(c, scale);
        for (int k = 1; k < n; ++k) {
            const double t = double(k) / n, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, e = 3 * u * t * t, f = t * t * t;
            flatPoints.emplace_back(Gdiplus::REAL(a * c[0].X + b * c[1].X + e * c[2].X + f * c[3].X),
                                    Gdiplus::REAL(a * c[0].Y + b * c[1].Y + e * c[2].Y + f * c[3].Y));
            flatTypes.push_back(Gdiplus::PathPointTypeLine);
        }
        flatPoints.push_back(c[3]);
        flatTypes.push_back(BYTE(Gdiplus::PathPointTypeLine | flags));
        i += 2;
    }
}

bool ReadPathData(const Gdiplus::GraphicsPath& path, std::vector<Gdiplus::PointF>& points, std::vector<BYTE>& types) {
    const INT count = path.GetPointCount();
    points.assign(static_cast<size_t>(std::max(count, 0)), Gdiplus::PointF());
    types.assign(points.size(), 0);
    return count <= 0 || (path.GetPathPoints(points.data(), count) == Gdiplus::Ok &&
                          path.GetPathTypes(types.data(), count) == Gdiplus::Ok);
}

void StrokePath(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const Gdiplus::GraphicsPath& path) {
    std::vector<Gdiplus::PointF> points;
    std::vector<BYTE> types;
    if (!ReadPathData(path, points, types) || points.empty()) return;
    const INT count = INT(points.size());
    std::vector<Gdiplus::PointF> flatPoints;
    std::vector<BYTE> flatTypes;
    FlattenCurves(points.data(), types.data(), count, DeviceScale(graphics), flatPoints, flatTypes);
    const Gdiplus::GraphicsPath flat(flatPoints.data(), flatTypes.data(), INT(flatPoints.size()), path.GetFillMode());
    if (RasterStrokePath(graphics, pen, flat)) return;
    SettleFrame(graphics);
    graphics.DrawPath(&pen, &flat);
}

void StrokeEllipse(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, double x, double y, double width,
                   double height) {
    Gdiplus::GraphicsPath path;
    path.AddEllipse(Gdiplus::REAL(x), Gdiplus::REAL(y), Gdiplus::REAL(width), Gdiplus::REAL(height));
    StrokePath(graphics, pen, path);
}

void StrokeBezier(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, Gdiplus::PointF p0, Gdiplus::PointF p1,
                  Gdiplus::PointF p2, Gdiplus::PointF p3) {
    Gdiplus::GraphicsPath path;
    path.AddBezier(p0, p1, p2, p3);
    StrokePath(graphics, pen, path);
}

void FillFramePixels(const FramePixels& frame, int left, int top, int right, int bottom, uint32_t colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, frame.width);
    bottom = std::min(bottom, frame.height);
    if (!frame.bits || left >= right || top >= bottom) return;
    ClaimFramePixels(frame, left, top, right, bottom, true);
    const uint32_t pixel = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    for (int y = top; y < bottom; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(frame.bits + size_t(y) * size_t(frame.width) * 4);
        std::fill(row + left, row + right, pixel);
    }
}

void ClaimFramePixels(const FramePixels& frame, int left, int top, int right, int bottom, bool overwritten) {
    ClaimRasterPixels(RasterTarget{frame.bits, frame.width, frame.height, frame.rows}, left, top, right, bottom,
                      overwritten);
}

void SettleFrame(const Gdiplus::Graphics& graphics) {
    const FramePixels* frame = FrameOf(graphics);
    if (frame) SettleRasterRows(RasterTarget{frame->bits, frame->width, frame->height, frame->rows});
}

namespace {

// The bitmap of a drawing of the natural size: its supersampling factor and pixels, and the display size.
struct PictureFrame {
    int factor = 1;
    int pixelWidth = 0;
    int pixelHeight = 0;
    int displayWidth = 0;
    int displayHeight = 0;
};

// False when the drawing cannot be framed within the pixel and side limits.
bool ChooseFrame(double naturalWidth, double naturalHeight, double scale, int availableWidth, PictureFrame& frame) {
    if (!std::isfinite(naturalWidth) || !std::isfinite(naturalHeight) || !std::isfinite(scale) || scale <= 0)
        return false;
    if (naturalWidth < 1 || naturalHeight < 1 || naturalWidth > kMaxFrameSide || naturalHeight > kMaxFrameSide)
        return false;  // even a factor of 1 would pass the side limit
    const double full = naturalWidth * scale;
    const double display = std::min(full, std::max({double(availableWidth), double(kMinDisplayWidth),
                                                    std::round(full * kMinDisplayShare)}));
    int factor = int(std::ceil(display / naturalWidth));
    factor = std::max(std::min(factor, kMaxSupersample), kMinSupersample);
    // A long, thin drawing may pass the side limit at a factor of 2 while it fits at 1: it is lowered
    // for the side as for the pixel count, so that such a drawing is shown rather than refused.
    while (factor > 1 && (double(factor) * factor * naturalWidth * naturalHeight > kMaxFramePixels ||
                          factor * std::max(naturalWidth, naturalHeight) > kMaxFrameSide))
        --factor;
    const double pixelW = std::ceil(factor * naturalWidth);
    const double pixelH = std::ceil(factor * naturalHeight);
    if (pixelW < 1 || pixelH < 1 || pixelW > kMaxFrameSide || pixelH > kMaxFrameSide) return false;
    // At a factor of 1 the drawing itself may still be larger than the pixel budget (4000 x 15000 would be
    // 240 MB): it is refused like one that passes a side.
    if (pixelW * pixelH > kMaxFramePixels) return false;
    frame.factor = factor;
    frame.pixelWidth = int(pixelW);
    frame.pixelHeight = int(pixelH);
    frame.displayWidth = std::max(1, int(std::lround(display)));
    frame.displayHeight = std::max(1, int(std::lround(display * naturalHeight / naturalWidth)));
    return true;
}

}  // namespace

int PictureSupersampling(double contentWidth, double contentHeight, double scale, int availableWidth) {
    PictureFrame frame;
    if (!ChooseFrame(std::ceil(contentWidth + 2 * kMargin), std::ceil(contentHeight + 2 * kMargin), scale,
                     availableWidth, frame))
        return 0;
    return frame.factor;
}

bool FitDiagramPicture(const Picture& picture, double scale, int availableWidth, int& displayWidth,
                       int& displayHeight) {
    PictureFrame frame;
    if (!ChooseFrame(picture.width, picture.height, scale, availableWidth, frame)) return false;
    if (frame.pixelWidth != picture.pixelWidth || frame.pixelHeight != picture.pixelHeight) return false;
    displayWidth = frame.displayWidth;
    displayHeight = frame.displayHeight;
    return true;
}

namespace {

thread_local bool sizingOnly = false;

}  // namespace

bool SizeFramesOnly(bool on) {
    const bool was = sizingOnly;
    sizingOnly = on;
    return was;
}

namespace {

// The frame being drawn on this thread, for FrameOf.
struct DrawingFrame {
    const Gdiplus::Graphics* graphics;
    const FramePixels* pixels;
    const DrawingFrame* outer;
};
thread_local const DrawingFrame* currentFrame = nullptr;

}  // namespace

const FramePixels* FrameOf(const Gdiplus::Graphics& graphics) {
    return currentFrame && currentFrame->graphics == &graphics ? currentFrame->pixels : nullptr;
}

std::shared_ptr<Picture> RenderToPicture(double contentWidth,
                                         double contentHeight,
                                         double originX,
                                         double originY,
                                         double scale,
                                         int availableWidth,
                                         int& displayWidth,
                                         int& displayHeight,
                                         const FrameDrawing& draw,
                                         FrameClearing clearing) {
    const double naturalWidth = std::ceil(contentWidth + 2 * kMargin);
    const double naturalHeight = std::ceil(contentHeight + 2 * kMargin);
    PictureFrame frame;
    if (!ChooseFrame(naturalWidth, naturalHeight, scale, availableWidth, frame)) return nullptr;
    const int pw = frame.pixelWidth;
    const int ph = frame.pixelHeight;
    const int factor = frame.factor;
    if (sizingOnly) {
        auto sized = std::make_shared<Picture>();
        sized->Assign(std::vector<uint8_t>(), pw, ph, int32_t(naturalWidth), int32_t(naturalHeight));
        displayWidth = frame.displayWidth;
        displayHeight = frame.displayHeight;
        return sized;
    }

    // GDI+ draws straight into the picture's pixels: no copy of the bitmap's bits afterwards, which on large
    // drawings cost more than the drawing itself.
    RasterRows rows;
    FrameLeftovers left;
    if (clearing == FrameClearing::AsDrawn) StartRasterRows(rows, ph);
    std::vector<uint8_t> pixels = TakeFrame(size_t(pw) * size_t(ph) * 4, rows.pending, pw, rows);
    {
        Gdiplus::Bitmap bitmap(pw, ph, pw * 4, PixelFormat32bppPARGB, pixels.data());
        if (bitmap.GetLastStatus() != Gdiplus::Ok) return nullptr;
        Gdiplus::Graphics graphics(&bitmap);
        if (graphics.GetLastStatus() != Gdiplus::Ok) return nullptr;
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        graphics.ScaleTransform(Gdiplus::REAL(factor), Gdiplus::REAL(factor), Gdiplus::MatrixOrderPrepend);
        graphics.TranslateTransform(Gdiplus::REAL(kMargin + originX), Gdiplus::REAL(kMargin + originY),
                                    Gdiplus::MatrixOrderPrepend);
        const FramePixels framePixels{pixels.data(), pw, ph, &rows};
        const DrawingFrame current{&graphics, &framePixels, currentFrame};
        currentFrame = &current;
        struct Restore {
            const DrawingFrame& frame;
            ~Restore() { currentFrame = frame.outer; }
        } restore{current};
        draw(graphics, framePixels);
        graphics.Flush(Gdiplus::FlushIntentionSync);
        // What the drawing wrote lies within each row's valid pixels; the rest is clear once settled. A
        // frame settled before (GDI+ drew into it) is valid, and may hold something, everywhere.
        if (rows.pending) left = FrameLeftovers{pw, rows.from, rows.to};
        SettleFrame(graphics);
    }

    std::shared_ptr<Picture> picture(new Picture(), FreePicture{std::move(left)});
    picture->Assign(std::move(pixels), pw, ph, int32_t(naturalWidth), int32_t(naturalHeight));
    picture->averaged = true;  // thin lines and text strokes keep their weight when shown smaller
    displayWidth = frame.displayWidth;
    displayHeight = frame.displayHeight;
    return picture;
}
