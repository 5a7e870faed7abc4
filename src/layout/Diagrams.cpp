#include "layout/Diagrams.h"

#include <algorithm>
#include <cstring>

#include "appearance/Color.h"
#include "diagrams/DiagramRender.h"

namespace {

// FNV-1a over the bytes, continuing from hash.
uint64_t HashBytes(uint64_t hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
constexpr uint64_t kHashStart = 14695981039346656037ull;

uint64_t StyleKey(const std::wstring& font, const DiagramColors& colours, double scale) {
    uint64_t hash = HashBytes(kHashStart, font.data(), font.size() * sizeof(wchar_t));
    const uint32_t values[] = {colours.background, colours.text,        colours.nodeFill,     colours.nodeBorder,
                               colours.line,       colours.clusterFill, colours.clusterBorder};
    hash = HashBytes(hash, values, sizeof(values));
    return HashBytes(hash, &scale, sizeof(scale));
}

// Takes the earlier layout's result for a diagram of this text and style out of the list: true when there is
// one, with the picture (empty when that diagram gave none). Once the style has changed nothing in the list
// can be shown again, and it is emptied at once so that its pictures are freed before new ones are made.
bool TakeEarlier(std::vector<DiagramPicture>* earlier, const DiagramPicture& wanted, std::shared_ptr<Picture>& picture) {
    if (!earlier || earlier->empty()) return false;
    if (earlier->front().styleKey != wanted.styleKey) {
        earlier->clear();
        return false;
    }
    auto found = std::find_if(earlier->begin(), earlier->end(),
                              [&](const DiagramPicture& entry) { return entry.textKey == wanted.textKey; });
    if (found == earlier->end()) return false;
    picture = std::move(found->picture);
    earlier->erase(found);
    return true;
}

DiagramColors DiagramColoursOf(const RenderStyle& style) {
    DiagramColors colours;
    colours.background = style.background;
    colours.text = style.text;
    colours.nodeFill = BlendColor(style.background, style.link, 0.12);
    colours.nodeBorder = style.link;
    colours.line = style.mutedText;
    colours.clusterFill = BlendColor(style.background, style.text, 0.05);
    colours.clusterBorder = style.border;
    return colours;
}

Run PictureRun(const LayoutBox& box, int y, int width, int height, std::shared_ptr<Picture> picture) {
    // In a table cell a picture wider than the box would lie over the next cells: it is shown smaller.
    if (box.cell && width > box.width && width > 0) {
        height = std::max(1, int(int64_t(height) * box.width / width));
        width = std::max(1, box.width);
    }
    Run run;
    run.kind = RunKind::Picture;
    run.picture = std::move(picture);
    // Centred in the box; a picture wider than the box (shrunk only as far as its text stays readable)
    // starts at the box's left and widens the page, which scrolls sideways to it as to a wide table.
    const int left = box.left + std::max(0, (box.width - width) / 2);
    run.rect = RECT{left, y, left + width, y + height};
    return run;
}

// A diagram of a print job's layout: its size now, its picture when its page is printed. Its pixels are
// charged to no bound of the layout, as a job holds those of one page at a time.
int LayoutPrintedDiagram(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    const RenderStyle& style = pass.style;
    ++pass.layout.work.diagramsRendered;
    int width = 0;
    int height = 0;
    if (!MeasureDiagram(block.text.str(), style.textFace, DiagramColoursOf(style), style.scale, box.width, width,
                        height))
        return -1;
    PrintedDiagram printed;
    printed.run = pass.layout.runs.size();
    printed.block = &block;
    printed.availableWidth = box.width;
    pass.layout.printedDiagrams.push_back(printed);
    pass.layout.runs.push_back(PictureRun(box, y, width, height, nullptr));
    return pass.layout.runs.back().rect.bottom;
}

}  // namespace

bool IsDiagramLanguage(const std::wstring& language) { return language == L"mermaid" || language == L"flowchart"; }

int64_t DiagramPictureBytes(const Picture& picture, int displayWidth, int displayHeight) {
    // A bitmap too large to keep is drawn a band at a time and let go (Picture.h): it holds nothing.
    const int64_t bitmap = int64_t(displayWidth) * int64_t(displayHeight) * 4;
    return int64_t(sizeof(Picture)) + int64_t(picture.pixels.capacity()) +
           (bitmap <= int64_t(kMaxKeptBitmapBytes) ? bitmap : 0);
}

int LayoutDiagram(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    const RenderStyle& style = pass.style;
    LayoutWork& work = pass.layout.work;
    // Once a bound is reached every later diagram shows its source, so the diagrams shown are the first ones
    // of the document whatever was laid out before.
    if (work.diagramsOverBudget > 0 || work.diagramsRendered + work.diagramsReused >= kMaxLayoutDiagrams) {
        ++work.diagramsOverBudget;
        return -1;
    }
    if (style.printing) return LayoutPrintedDiagram(pass, block, box, y);
    const DiagramColors colours = DiagramColoursOf(style);
    DiagramPicture entry;
    entry.textKey = HashBytes(kHashStart, block.text.data(), block.text.size() * sizeof(wchar_t));
    entry.styleKey = StyleKey(style.textFace, colours, style.scale);

    int width = 0;
    int height = 0;
    std::shared_ptr<Picture> picture;
    if (TakeEarlier(pass.earlierDiagrams, entry, picture) &&
        (!picture || FitDiagramPicture(*picture, style.scale, box.width, width, height))) {
        ++work.diagramsReused;
    } else {
        picture = RenderDiagram(block.text.str(), style.textFace, colours, style.scale, box.width, width, height);
        ++work.diagramsRendered;
    }
    if (!picture) {
        pass.layout.diagrams.push_back(std::move(entry));
        return -1;
    }
    const int64_t bytes = DiagramPictureBytes(*picture, width, height);
    if (work.diagramBytes + bytes > kMaxLayoutDiagramBytes) {
        ++work.diagramsOverBudget;
        return -1;
    }
    work.diagramBytes += bytes;
    entry.picture = picture;
    pass.layout.diagrams.push_back(std::move(entry));

    pass.layout.runs.push_back(PictureRun(box, y, width, height, std::move(picture)));
    return pass.layout.runs.back().rect.bottom;
}

int DrawPrintedDiagrams(Layout& layout, const RenderStyle& style, int top, int bottom) {
    int drawn = 0;
    const DiagramColors colours = DiagramColoursOf(style);
    for (const PrintedDiagram& printed : layout.printedDiagrams) {
        if (printed.run >= layout.runs.size() || !printed.block) continue;
        Run& run = layout.runs[printed.run];
        // Off this page: its pixels are given back before those of the page are drawn. One that lies on
        // this page too keeps the picture drawn for the page before.
        if (run.rect.bottom <= top || run.rect.top >= bottom) run.picture.reset();
    }
    for (const PrintedDiagram& printed : layout.printedDiagrams) {
        if (printed.run >= layout.runs.size() || !printed.block) continue;
        Run& run = layout.runs[printed.run];
        if (run.picture || run.rect.bottom <= top || run.rect.top >= bottom) continue;
        int width = 0;
        int height = 0;
        run.picture = RenderDiagram(printed.block->text.str(), style.textFace, colours, style.scale,
                                    printed.availableWidth, width, height);
        if (run.picture) ++drawn;
    }
    return drawn;
}
