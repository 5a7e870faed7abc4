#include "layout/Diagrams.h"

#include "appearance/Color.h"
#include "diagrams/DiagramRender.h"

bool IsDiagramLanguage(const std::wstring& language) { return language == L"mermaid" || language == L"flowchart"; }

int LayoutDiagram(LayoutPass& pass, const Block& block, const LayoutBox& box, int y) {
    const RenderStyle& style = pass.style;
    DiagramColors colours;
    colours.background = style.background;
    colours.text = style.text;
    colours.nodeFill = BlendColor(style.background, style.link, 0.12);
    colours.nodeBorder = style.link;
    colours.line = style.mutedText;
    colours.clusterFill = BlendColor(style.background, style.text, 0.05);
    colours.clusterBorder = style.border;
    int width = 0;
    int height = 0;
    std::shared_ptr<Picture> picture =
        RenderDiagram(block.text, style.textFace, colours, style.scale, box.width, width, height);
    if (!picture) return -1;
    Run run;
    run.kind = RunKind::Picture;
    run.picture = std::move(picture);
    const int left = box.left + (box.width - width) / 2;
    run.rect = RECT{left, y, left + width, y + height};
    pass.layout.runs.push_back(std::move(run));
    return y + height;
}
