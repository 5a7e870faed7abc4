// SequenceRender.h - draws a sequence diagram with GDI+ into a Picture: block frames with their tags and
// sections, dashed lifelines, activation bars, notes, messages with their heads and numbers, and the row
// of participant boxes or stick figures at the top and again at the bottom.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "diagrams/Diagram.h"
#include "images/Picture.h"

// The diagram of the lines (the header first), or empty when it cannot be drawn; the display size is
// written only with a picture.
std::shared_ptr<Picture> RenderSequenceDiagram(const std::vector<std::wstring>& lines, const std::wstring& fontName,
                                               const DiagramColors& colours, double scale, int availableWidth,
                                               int& displayWidth, int& displayHeight);
