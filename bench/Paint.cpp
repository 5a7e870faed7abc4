// Painting one screen of a layout: a short document against a 10 MB one scrolled to its middle. The
// visible window should cost about the same in both, since runs outside the clip are skipped.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "document/Document.h"
#include "layout/BlockLayout.h"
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

void Measure(const char* name, size_t characters) {
    Document doc = MakeDocument(characters);
    RenderStyle style;
    style.background = RGB(255, 255, 255);
    style.text = RGB(30, 30, 30);
    style.contentWidth = kScreenWidth - 56;
    Layout layout;
    auto start = std::chrono::steady_clock::now();
    LayoutDocument(layout, doc, style);
    double layoutSeconds = Seconds(start);

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kScreenWidth, kScreenHeight);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    const int scroll = std::max(0, layout.height / 2 - kScreenHeight / 2);
    RECT clip = {0, 0, kScreenWidth, kScreenHeight};
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPaints; ++i) {
        FillRect(dc, &clip, HBRUSH(GetStockObject(WHITE_BRUSH)));
        layout.Paint(dc, 28, -scroll, clip, int(layout.text.size() / 2), int(layout.text.size() / 2) + 500, -1,
                     RGB(200, 220, 255));
    }
    GdiFlush();
    double paintSeconds = Seconds(start) / kPaints;
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);

    std::printf("%-6s %9zu chars  %8zu runs  %7zu lines  layout %8.1f ms  paint one screen %6.2f ms\n", name,
                layout.text.size(), layout.runs.size(), layout.lines.size(), layoutSeconds * 1000,
                paintSeconds * 1000);
}

}  // namespace

int main() {
    Measure("short", 4000);
    Measure("10 MB", 10u * 1024 * 1024);
    return 0;
}
