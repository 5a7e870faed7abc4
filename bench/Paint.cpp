// Painting one screen of a layout: a short document against a 10 MB one scrolled to its middle. The
// visible window should cost about the same in both, since runs outside the clip are skipped. The source
// view of a 10 MB file is measured too, as lines and as a single line, wrapped and not.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "document/Document.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"
#include "layout/Layout.h"

namespace {

constexpr int kScreenWidth = 1000;
constexpr int kScreenHeight = 1000;
constexpr int kPaints = 50;

const wchar_t kWords[] =
    L"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
    L"dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip. ";

// Paragraphs, with a list, a quote and a code block every few of them, until the text reaches the size.
Document MakeDocument(size_t characters) {
    Document doc;
    size_t total = 0;
    for (int i = 0; total < characters; ++i) {
        std::wstring text;
        for (int k = 0; k < 3; ++k) text += kWords;
        total += text.size();
        if (i % 10 == 3) {
            Block& list = doc.root.AppendChild(BlockKind::List);
            list.AppendChild(BlockKind::ListItem).AppendChild(BlockKind::Paragraph).AddSpan(text, 0, -1);
        } else if (i % 10 == 6) {
            doc.root.AppendChild(BlockKind::Quote).AppendChild(BlockKind::Paragraph).AddSpan(text, 0, -1);
        } else if (i % 10 == 9) {
            Block& code = doc.root.AppendChild(BlockKind::CodeBlock);
            code.text = L"int main() {\n    return 0;\n}\n";
            total += code.text.size();
        } else {
            Block& p = doc.root.AppendChild(BlockKind::Paragraph);
            p.AddSpan(text.substr(0, 100), 0, -1);
            p.AddSpan(text.substr(100, 40), SpanStyle::Bold, -1);
            p.AddSpan(text.substr(140), 0, -1);
        }
    }
    return doc;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Paints the screen at the middle of the layout kPaints times; milliseconds per paint.
double PaintMiddle(Layout& layout) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kScreenWidth, kScreenHeight);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    const int scroll = std::max(0, layout.height / 2 - kScreenHeight / 2);
    RECT clip = {0, 0, kScreenWidth, kScreenHeight};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPaints; ++i) {
        FillRect(dc, &clip, HBRUSH(GetStockObject(WHITE_BRUSH)));
        layout.Paint(dc, 28, -scroll, clip, int(layout.text.size() / 2), int(layout.text.size() / 2) + 500, -1,
                     RGB(200, 220, 255));
    }
    GdiFlush();
    double ms = Seconds(start) * 1000 / kPaints;
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return ms;
}

void Report(const char* name, const Layout& layout, double layoutMs, double paintMs) {
    std::printf("%-22s %9zu chars  %8zu runs  %7zu lines  layout %8.1f ms  paint one screen %6.2f ms\n", name,
                layout.text.size(), layout.runs.size(), layout.lines.size(), layoutMs, paintMs);
}

RenderStyle BenchStyle() {
    RenderStyle style;
    style.background = RGB(255, 255, 255);
    style.text = RGB(30, 30, 30);
    style.contentWidth = kScreenWidth - 56;
    return style;
}

void MeasurePreview(const char* name, size_t characters) {
    Document doc = MakeDocument(characters);
    RenderStyle style = BenchStyle();
    Layout layout;
    auto start = std::chrono::steady_clock::now();
    LayoutDocument(layout, doc, style);
    double layoutMs = Seconds(start) * 1000;
    Report(name, layout, layoutMs, PaintMiddle(layout));
}

// The source view of a file, wrapped; one long line stands for a minified file.
void MeasureSource(const char* name, const std::wstring& text, bool wrap) {
    RenderStyle style = BenchStyle();
    style.wrap = wrap;
    Layout layout;
    auto start = std::chrono::steady_clock::now();
    LayoutSource(layout, text, L"json", style);
    double layoutMs = Seconds(start) * 1000;
    Report(name, layout, layoutMs, PaintMiddle(layout));
}

std::wstring SourceText(size_t characters, bool oneLine) {
    std::wstring text;
    text.reserve(characters + 200);
    for (int i = 0; text.size() < characters; ++i)
        text += L"{\"id\": " + std::to_wstring(i) + L", \"name\": \"item\", \"tags\": [\"a\", \"b\"]}" +
                (oneLine ? L", " : L",\n");
    return text;
}

}  // namespace

int main() {
    MeasurePreview("preview short", 4000);
    MeasurePreview("preview 10 MB", 10u * 1024 * 1024);
    MeasureSource("source 10 MB", SourceText(10u * 1024 * 1024, false), true);
    MeasureSource("source 10 MB, one line", SourceText(10u * 1024 * 1024, true), true);
    MeasureSource("same, unwrapped", SourceText(10u * 1024 * 1024, true), false);
    return 0;
}
