// Fuzz target: the body of a sequence diagram (UTF-8), behind its header line, read and, within the
// limits, laid out with the estimated text measure; every position must be finite and lie within the
// content, and every activation bar must run downwards.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "diagrams/Diagram.h"
#include "diagrams/sequence/SequenceLayout.h"
#include "document/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = "sequenceDiagram\n" + std::string(reinterpret_cast<const char*>(data), size);
    SequenceDiagram model;
    if (!ParseSequenceDiagram(model, SplitDiagramLines(Utf8ToWide(text)))) return 0;
    SequenceLayout layout;
    const bool within =
        model.participants.size() <= kMaxSequenceParticipants && model.events.size() <= kMaxSequenceEvents;
    if (!LayOutSequenceDiagram(model, EstimatedMeasure(), layout)) {
        if (within && model.participants.size() > 0) {
            for (const SequenceEvent& e : model.events)
                if (e.text.size() > kMaxLabelLength) return 0;
            for (const SequenceParticipant& p : model.participants)
                if (p.label.size() > kMaxLabelLength) return 0;
            std::abort();  // refused without a reason
        }
        return 0;
    }
    if (!within || !std::isfinite(layout.width) || !std::isfinite(layout.height) || layout.width <= 0) std::abort();
    for (const SequenceParticipant& p : model.participants)
        if (!std::isfinite(p.x) || p.x < 0 || p.x > layout.width) std::abort();
    for (const SequenceEvent& e : model.events)
        if (!std::isfinite(e.y) || e.y < 0 || e.y > layout.bottomRow || e.endY > layout.bottomRow) std::abort();
    for (const SequenceActivation& a : layout.activations)
        if (a.top > a.bottom || a.bottom > layout.bottomRow) std::abort();
    return 0;
}
