// DiagramRender.h - the diagram entry: the text of a fenced diagram block in, a picture of the diagram
// and the size at which to show it out. The kind comes from the first word (Diagram.h); graph kinds are
// read into a Graph, laid out and drawn, the other kinds go to their own renderers.
//
// Everything runs on the UI thread within one layout; nothing is cached between calls, and only the
// returned Picture leaves a call. The pixel buffers of freed pictures are kept, a few and bounded, for
// the next pictures to be drawn into. A caller that keeps pictures asks FitDiagramPicture whether one can be
// shown again at another width.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "diagrams/Diagram.h"
#include "images/Picture.h"

// The diagram of the source text as a picture, and the size at which to show it (written only with a
// picture). Empty when the text is no diagram that can be drawn, or memory ran out while it was drawn: the
// layout then shows the source.
std::shared_ptr<Picture> RenderDiagram(const std::wstring& source,
                                       const std::wstring& fontName,
                                       const DiagramColors& colours,
                                       double scale,
                                       int availableWidth,
                                       int& displayWidth,
                                       int& displayHeight);

// The size at which RenderDiagram would show the diagram, found by reading and laying it out without
// drawing it: false when it would give no picture (memory running out while drawing aside).
bool MeasureDiagram(const std::wstring& source,
                    const std::wstring& fontName,
                    const DiagramColors& colours,
                    double scale,
                    int availableWidth,
                    int& displayWidth,
                    int& displayHeight);

// Frees the pixel buffers kept from freed pictures and the glyphs cached for diagram text (the viewer does
// when a window closes).
void ReleaseDiagramFrames();
// The bytes those buffers hold.
size_t KeptDiagramFrameBytes();

// The size at which a picture made by RenderDiagram is shown at the scale in the available width, when
// its pixels are what a new render there would make (the same supersampling); false when they are not, and
// the diagram is to be drawn anew.
bool FitDiagramPicture(const Picture& picture, double scale, int availableWidth, int& displayWidth,
                       int& displayHeight);
