// Sequence diagrams: reading messages and their arrows, participants and aliases, notes, blocks and their
// ends, numbering and block colours; the layout's header, spacing, activation bars, margins, block ends and
// numbers; the limits; and the login fixture laid out with nothing overlapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "GraphChecks.h"
#include "TestSupport.h"
#include "diagrams/Diagram.h"
#include "diagrams/sequence/SequenceLayout.h"
#include "document/TextFile.h"

namespace {

// Test helper. It adds the "sequenceDiagram" header line, so each test body holds only statements,
// and it keeps the parse result in read. Layout runs only when LayOut is called, and it uses the
// estimated measure, so the widths the tests compare do not depend on a real font.
struct Read {
    SequenceDiagram model;
    SequenceLayout layout;
    bool read = false;
    explicit Read(const std::wstring& body) {
        read = ParseSequenceDiagram(model, SplitDiagramLines(L"sequenceDiagram\n" + body));
    }
    bool LayOut() { return LayOutSequenceDiagram(model, EstimatedMeasure(), layout); }
    // at() throws on a bad index, so a wrong count of events or participants fails the test
    // instead of reading past the vector.
    const SequenceEvent& Event(size_t i) const { return model.events.at(i); }
    const SequenceParticipant& Person(size_t i) const { return model.participants.at(i); }
};

TEST(SequenceDiagram, MessageArrows) {
    // Each row is one message line and the fields the parser must produce for it; dashed is 1 for
    // a "--" arrow and 0 for a single dash.
    static const struct {
        const wchar_t* line;
        int dashed;
        MessageHead head;
        bool bidirectional;
        const wchar_t* target;
        const wchar_t* text;
    } kCases[] = {
        {L"Alice-->>Bob: hi", 1, MessageHead::Arrow, false, L"Bob", L"hi"},
        {L"Alice->>Bob: <b>bold</b>", 0, MessageHead::Arrow, false, L"Bob", L"bold"},
        {L"Alice->>Bob: wrap <remote KEK ID>\tfor <cell-N>", 0, MessageHead::Arrow, false, L"Bob",
         L"wrap <remote KEK ID> for <cell-N>"},  // angle brackets around no HTML tag are text
        {L"Alice->Bob", 0, MessageHead::None, false, L"Bob", L""},
        {L"Alice-->Bob", 1, MessageHead::None, false, L"Bob", L""},
        {L"Alice--xBob", 1, MessageHead::Cross, false, L"Bob", L""},
        {L"Alice-xBob", 0, MessageHead::Cross, false, L"Bob", L""},
        {L"Alice-)Bob: async", 0, MessageHead::Open, false, L"Bob", L"async"},
        {L"Alice--)Bob", 1, MessageHead::Open, false, L"Bob", L""},
        {L"Alice<<->>Bob", 0, MessageHead::Arrow, true, L"Bob", L""},
        {L"Alice<<-->>Bob: both", 1, MessageHead::Arrow, true, L"Bob", L"both"},
        {L"Alice->Bob->>Carol", 0, MessageHead::None, false, L"Bob->>Carol", L""},  // the first arrow wins
    };
    // Participants are numbered in the order they are first named, so the sender Alice is 0 and
    // the target 1 in every row.
    for (const auto& c : kCases) {
        Read r(c.line);
        ASSERT_TRUE(r.read) << c.line;
        ASSERT_EQ(r.model.events.size(), 1u) << c.line;
        const SequenceEvent& e = r.Event(0);
        EXPECT_EQ(e.kind, SequenceEventKind::Message);
        EXPECT_EQ(e.dashed, c.dashed) << c.line;
        EXPECT_EQ(e.head, c.head) << c.line;
        EXPECT_EQ(e.bidirectional, c.bidirectional) << c.line;
        EXPECT_EQ(e.participant1, 0);
        EXPECT_EQ(e.participant2, 1);
        EXPECT_EQ(r.Person(0).name, L"Alice");
        EXPECT_EQ(r.Person(1).name, c.target) << c.line;
        EXPECT_EQ(e.text, c.text) << c.line;
    }
    // A line with no arrow, or with no source or no target, is rejected and leaves no event.
    for (const wchar_t* line : {L"no arrow here", L"->>Bob: x", L"Alice->>: x", L"Alice->>"}) {
        Read r(line);
        EXPECT_FALSE(r.read) << line;
        EXPECT_TRUE(r.model.events.empty()) << line;
    }
}

TEST(SequenceDiagram, ParticipantsAndActivationSigns) {
    Read r(
        L"A->>+B: x\nparticipant B\nPARTICIPANT C as The <i>C</i>\nactor B\nparticipant B\n"
        L"participant D@{ \"type\": \"database\" }\nactor E@{} as Eve\ncreate participant F\na->>A: case\n"
        L"B-->>-A: y\ntitle Orders\ndestroy A\nautonumber\nautonumber off\n");
    ASSERT_TRUE(r.read);
    std::vector<std::wstring> names;
    for (const SequenceParticipant& p : r.model.participants) names.push_back(p.name);
    // Participants keep the order they are first named in. A repeated statement adds nothing, the
    // keyword matches in any case, and "a" and "A" are two different names.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"B", L"C", L"D", L"E", L"F", L"a"}));
    EXPECT_EQ(r.Person(2).label, L"The C");
    EXPECT_TRUE(r.Person(1).isActor);  // a later participant statement keeps it
    EXPECT_EQ(r.Person(4).label, L"Eve");
    EXPECT_TRUE(r.Person(4).isActor);
    // title and destroy add no event, so the five events are the three messages and the two
    // autonumber statements.
    ASSERT_EQ(r.model.events.size(), 5u);
    EXPECT_TRUE(r.Event(0).activateTarget);
    EXPECT_FALSE(r.Event(0).deactivateSource);
    EXPECT_TRUE(r.Event(2).deactivateSource);
    EXPECT_EQ(r.Event(2).participant1, 1);
    // An autonumber event carries its switch in participant1: 1 for "autonumber" and 0 for
    // "autonumber off".
    EXPECT_EQ(r.Event(3).kind, SequenceEventKind::Autonumber);
    EXPECT_EQ(r.Event(3).participant1, 1);
    EXPECT_EQ(r.Event(4).participant1, 0);
}

// Accessibility lines and the lines of an "accDescr {" block are no messages, whatever arrows they hold.
TEST(SequenceDiagram, AccessibilityStatementsAreNoMessages) {
    // The "end" inside the accDescr block belongs to that block, so only the loop's end closes a
    // block.
    Read r(L"accTitle: Alice->>Bob: hi\naccDescr {\nCarol->>Dave: x\nend\n}\nloop Every day\nA->>B: go\nend\n");
    ASSERT_TRUE(r.read);
    ASSERT_EQ(r.model.participants.size(), 2u);
    EXPECT_EQ(r.Person(0).name, L"A");
    ASSERT_EQ(r.model.events.size(), 3u);  // the loop, its message and its end
    EXPECT_EQ(r.Event(2).kind, SequenceEventKind::BlockEnd);
}

TEST(SequenceDiagram, Notes) {
    Read r(
        L"note over A: x\nnote over A,B: y\nNote right of B: z\nnote left of A : w\nnote A: none\n"
        L"note right of A\nnote beside A: none\n");
    // "note A", "note beside A" and a placed note without text are all rejected, which leaves four
    // notes that name only A and B.
    ASSERT_EQ(r.model.events.size(), 4u);
    EXPECT_EQ(r.Event(0).notePlacement, NotePlacement::Over);
    // A note over one participant marks its missing second participant with -1.
    EXPECT_EQ(r.Event(0).participant2, -1);
    EXPECT_EQ(r.Event(1).participant1, 0);
    EXPECT_EQ(r.Event(1).participant2, 1);
    EXPECT_EQ(r.Event(2).notePlacement, NotePlacement::RightOf);
    EXPECT_EQ(r.Event(2).participant1, 1);
    EXPECT_EQ(r.Event(3).notePlacement, NotePlacement::LeftOf);
    EXPECT_EQ(r.Event(3).text, L"w");
    EXPECT_EQ(r.model.participants.size(), 2u);
}

TEST(SequenceDiagram, BlocksAndSections) {
    // The leading "end" has no open block, and the box group with its own end adds no events.
    // "End" and "END" close blocks in any case.
    Read r(
        L"end\nbox Aqua Group\nparticipant A\nend\nloop Every <b>minute</b>\nA->>B: ping\nalt ok\nA->>B: a\n"
        L"else failed\nA->>B: b\nelse\nEnd\nEND\npar one\nand two\noption x\ncritical\nbreak\nopt\nrect "
        L"rgb(0,0,1)\n");
    std::vector<SequenceEventKind> kinds;
    for (const SequenceEvent& e : r.model.events) kinds.push_back(e.kind);
    using K = SequenceEventKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::BlockStart, K::Message, K::BlockStart, K::Message, K::BlockSection, K::Message,
                                     K::BlockSection, K::BlockEnd, K::BlockEnd, K::BlockStart, K::BlockSection,
                                     K::BlockSection, K::BlockStart, K::BlockStart, K::BlockStart, K::BlockStart}));
    EXPECT_EQ(r.Event(0).keyword, L"loop");
    // Markup tags are stripped from block labels.
    EXPECT_EQ(r.Event(0).text, L"Every minute");
    EXPECT_EQ(r.Event(4).text, L"failed");
    EXPECT_EQ(r.Event(6).text, L"");
    // A BlockEnd's participant1 holds the index of the event that opened its block: the alt at 2
    // and the loop at 0.
    EXPECT_EQ(r.Event(7).participant1, 2);  // closes alt
    EXPECT_EQ(r.Event(8).participant1, 0);  // closes loop
    EXPECT_EQ(r.Event(12).keyword, L"critical");
    EXPECT_EQ(r.Event(15).keyword, L"rect");
    EXPECT_TRUE(r.Event(15).hasColor);
}

TEST(SequenceDiagram, RectColours) {
    // Colours are COLORREF values with red in the low byte. So rgba(0, 0, 255, ...) gives
    // 0xFF0000, and LightBlue, #ADD8E6, gives 0xE6D8AD.
    static const struct {
        const wchar_t* text;
        bool ok;
        uint32_t colour;
    } kCases[] = {
        {L"rgb(300, 0, 0)", true, 44},              // the low 8 bits of 300
        {L"rgba(0, 0, 255, 0.1)", true, 0xFF0000},  // the alpha is not read
        {L"rgb(1, 2)", false, 0},
        {L"LightBlue", true, 0xE6D8AD},
        {L"rgb(99999999999999999999999, 1, 2)", true, 0x0201FF},
        {L"", false, 0},
    };
    // A red component too large for any integer reads as 255, so the huge value ends up as 0xFF in
    // the low byte.
    for (const auto& c : kCases) {
        uint32_t colour = 0;
        EXPECT_EQ(ParseRgbColor(c.text, colour), c.ok) << c.text;
        EXPECT_EQ(colour, c.colour) << c.text;  // untouched without a colour
    }
}

TEST(SequenceLayout, HeaderSpacingAndMargins) {
    Read actors(L"actor U\nparticipant A\nU->>A: hello");
    ASSERT_TRUE(actors.LayOut());
    // An actor figure makes the header taller than plain boxes do, 64 against 38. The first
    // message's y of 84 lies 20 below that header.
    EXPECT_EQ(actors.layout.header, 64);
    EXPECT_EQ(actors.Event(0).y, 84);
    Read boxes(L"participant A\nparticipant B");
    ASSERT_TRUE(boxes.LayOut());
    EXPECT_EQ(boxes.layout.header, 38);
    EXPECT_EQ(boxes.Person(0).boxWidth, 80);  // a short name keeps the narrowest box
    // Two short names sit the narrowest gap of 110 apart. The width of 190 is that gap plus one
    // 80-wide box.
    EXPECT_EQ(boxes.Person(1).x - boxes.Person(0).x, 110);
    EXPECT_EQ(boxes.layout.width, 190);
    // The height adds the 38-high row of bottom boxes and 4 more below the last row.
    EXPECT_EQ(boxes.layout.height, boxes.layout.bottomRow + 38 + 4);

    const std::wstring text(40, L'x');  // 332 wide in the estimated measure
    Read self(L"participant A\nparticipant B\nB->>B: " + text);
    ASSERT_TRUE(self.LayOut());
    const double tw = self.Event(0).textWidth;
    // A message from B to itself hangs its text right of B's box. This widens the picture by the
    // text width plus 56, less 40.
    EXPECT_DOUBLE_EQ(self.layout.width, self.Person(1).x + self.Person(1).boxWidth / 2 + tw + 56 - 40);
    Read left(L"participant A\nparticipant B\nnote left of A: " + text);
    ASSERT_TRUE(left.LayOut());
    // A note left of the first participant pushes that participant's centre right by the note's
    // text width plus 24 and 10, less 40.
    EXPECT_DOUBLE_EQ(left.Person(0).x, 40 + tw + 24 + 10 - 40);

    // Three participants: the one-gap spans come first, then the wide message over both gaps.
    Read wide(L"participant A\nparticipant B\nparticipant C\nA->>B: " + text.substr(0, 20) + L"\nA->>C: " + text +
              text);
    ASSERT_TRUE(wide.LayOut());
    const double first = wide.Event(0).textWidth + 36;  // the first gap, widened by the short message
    const double span = wide.Event(1).textWidth + 36;
    // The short message sets the first gap. The long message still needs some extra width beyond
    // that gap and the default second gap of 110, and this surplus is split evenly. So the first
    // gap is first + (span - first - 110) / 2, and the second is 110 plus the same half.
    EXPECT_DOUBLE_EQ(wide.Person(1).x - wide.Person(0).x, first + (span - first - 110) / 2);
    EXPECT_DOUBLE_EQ(wide.Person(2).x - wide.Person(0).x, span);
}

TEST(SequenceLayout, ActivationBars) {
    // The events are: 0 A->>+B, 1 B->>C, 2 B-->>-A, 3 and 4 activate C, 5 inner, 6 deactivate C, 7
    // outer, 8 activate A. Activate and deactivate statements are events of their own.
    Read r(
        L"A->>+B: go\nB->>C: on\nB-->>-A: done\nactivate C\nactivate C\nA->>C: inner\ndeactivate C\nA->>C: outer\n"
        L"activate A");
    ASSERT_TRUE(r.LayOut());
    const std::vector<SequenceActivation>& bars = r.layout.activations;
    // Bars are listed in the order they close, followed by the bars that never close. Here the
    // closed ones are B's bar and C's second bar.
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0].participant, 1);
    // A bar runs from the line of the message that opens it to the line of the message that closes
    // it.
    EXPECT_EQ(bars[0].top, r.Event(0).lineY);
    EXPECT_EQ(bars[0].bottom, r.Event(2).lineY);
    EXPECT_EQ(bars[1].participant, 2);
    EXPECT_EQ(bars[1].depth, 1);  // the second activation of C, closed first
    double start = 0, end = 0;
    int dir = 0;
    SequenceMessageEnds(r.model, r.layout, r.Event(5), start, end, dir);
    // dir is 1 for a message running left to right, here from A to C.
    EXPECT_EQ(dir, 1);
    EXPECT_EQ(r.Person(2).x - end, 9);  // (2 - 1) * 4 + 5
    SequenceMessageEnds(r.model, r.layout, r.Event(7), start, end, dir);
    // After one deactivate, C keeps a single bar, so the arrow stops 5 from its lifeline instead
    // of 9.
    EXPECT_EQ(r.Person(2).x - end, 5);
    SequenceMessageEnds(r.model, r.layout, r.Event(1), start, end, dir);
    EXPECT_EQ(start - r.Person(1).x, 5);  // leaves B's bar
    // Never closed, in participant order: the bars of A and of C's first activation reach the last row.
    EXPECT_EQ(bars[2].participant, 0);
    EXPECT_EQ(bars[2].bottom, r.layout.bottomRow - 8);
    EXPECT_EQ(bars[3].participant, 2);
    EXPECT_EQ(bars[3].depth, 0);
    EXPECT_EQ(bars[3].bottom, r.layout.bottomRow - 8);
}

TEST(SequenceLayout, BlocksAndNumbers) {
    // The events are: 0 autonumber, 1 loop, 2 to 4 messages, 5 end, 6 autonumber off, 7 message, 8
    // autonumber, 9 opt, 10 message.
    Read r(
        L"autonumber\nloop forever\nA->>B: one\nB->>B: self\nA->>B: two\nend\nautonumber off\nA->>B: none\n"
        L"autonumber\nopt\nA->>B: again\n");
    ASSERT_TRUE(r.LayOut());
    EXPECT_EQ(r.Event(2).number, 1);
    EXPECT_EQ(r.Event(3).number, 2);  // a message to itself takes a number
    EXPECT_EQ(r.Event(4).number, 3);
    // Number 0 marks an unnumbered message, and turning autonumber back on restarts the count at
    // 1.
    EXPECT_EQ(r.Event(7).number, 0);
    EXPECT_EQ(r.Event(10).number, 1);
    EXPECT_EQ(r.Event(1).endY, r.Event(5).y + 2);  // the loop ends at its end
    EXPECT_EQ(r.Event(9).depth, 0);
    EXPECT_EQ(r.Event(9).endY, r.layout.bottomRow - 8);  // the opt without end reaches the last row
}

TEST(SequenceLayout, Limits) {
    // participants builds n distinct participant statements. messages repeats one A-to-B message n
    // times, so only the event count grows.
    auto participants = [](int n) {
        std::wstring body;
        for (int i = 0; i < n; ++i) body += L"participant P" + std::to_wstring(i) + L"\n";
        return body;
    };
    auto messages = [](int n) {
        std::wstring body;
        for (int i = 0; i < n; ++i) body += L"A->>B: m\n";
        return body;
    };
    // Layout accepts at most 40 participants and 1500 messages, and it refuses labels longer than
    // kMaxLabelLength. The parser itself sets no such caps.
    EXPECT_TRUE(Read(participants(40)).LayOut());
    EXPECT_FALSE(Read(participants(41)).LayOut());
    EXPECT_TRUE(Read(messages(1500)).LayOut());
    EXPECT_FALSE(Read(messages(1501)).LayOut());
    EXPECT_FALSE(Read(L"A->>B: " + std::wstring(kMaxLabelLength + 1, L'x')).LayOut());
    // A body with only a title has no participant or event. It is not read, and the layout refuses
    // the empty model.
    Read none(L"title nothing");
    EXPECT_FALSE(none.read);
    EXPECT_FALSE(none.LayOut());

    // Far beyond the limits the text is still read in one pass: 500 participants, 10,000 messages.
    std::wstring big = participants(500);
    for (int i = 0; i < 10000; ++i)
        big += L"P" + std::to_wstring(i % 500) + L"->>P" + std::to_wstring((i * 7) % 500) + L": m\n";
    Read huge(big);
    EXPECT_EQ(huge.model.participants.size(), 500u);
    EXPECT_EQ(huge.model.events.size(), 10000u);
    // The parse succeeded, but the counts are over the limits, so layout fails.
    EXPECT_FALSE(huge.LayOut());

    // 200 nested blocks are laid out; the frames nested deeper than the width narrow to nothing.
    std::wstring nested;
    for (int i = 0; i < 200; ++i) nested += L"loop " + std::to_wstring(i) + L"\n";
    nested += L"A->>B: deep\n";
    for (int i = 0; i < 200; ++i) nested += L"end\n";
    Read deep(nested);
    ASSERT_TRUE(deep.LayOut());
    // Events 0 to 199 are the loop starts, and depth counts from 0 at the outermost loop.
    EXPECT_EQ(deep.Event(199).depth, 199);
    EXPECT_LT(deep.layout.height, 16000);
}

// WCAG contrast ratio of two colours (COLORREF).
double ContrastRatio(uint32_t a, uint32_t b) {
    // Relative luminance: each channel is linearised from sRGB and then weighted, with green
    // weighing most and blue least.
    auto luminance = [](uint32_t c) {
        double l = 0;
        const double weights[] = {0.2126, 0.7152, 0.0722};
        for (int i = 0; i < 3; ++i) {
            // In a COLORREF, bytes 0, 1 and 2 are red, green and blue, which matches the order of
            // the weights.
            double v = double((c >> (8 * i)) & 0xFF) / 255;
            v = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            l += weights[i] * v;
        }
        return l;
    };
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Block keywords and labels, and section labels, lie inside the frames they belong to, however long they
// are, and inside the picture; message numbers are readable on their discs in light and dark colours.
TEST(SequenceLayout, BlockLabelsFitTheirFramesAndNumbersAreReadable) {
    std::wstring text, encoding;
    ASSERT_TRUE(ReadTextFile(TestDataPath("diagrams/sequence-long-block-label.mmd"), text, encoding));
    SequenceDiagram model;
    ASSERT_TRUE(ParseSequenceDiagram(model, SplitDiagramLines(text)));
    SequenceLayout layout;
    const DiagramMeasure measure = EstimatedMeasure();
    ASSERT_TRUE(LayOutSequenceDiagram(model, measure, layout));
    size_t labels = 0;
    int32_t depth = 0;
    for (const SequenceEvent& e : model.events) {
        // A section label takes the depth of the last block start read before it.
        if (e.kind == SequenceEventKind::BlockStart) depth = e.depth;
        if (e.text.empty() || (e.kind != SequenceEventKind::BlockStart && e.kind != SequenceEventKind::BlockSection))
            continue;
        ++labels;
        double k = 0, h = 0;
        if (e.kind == SequenceEventKind::BlockStart) measure.measure(nullptr, DiagramFont::SmallBold, e.keyword, k, h);
        double w = 0;
        measure.measure(nullptr, DiagramFont::Small, L"[" + e.text + L"]", w, h);
        // A block label starts after its keyword tag, 26 beyond the keyword's width, and a section
        // label starts at 12. Both are indented 8 per nesting level from the frame edge at 4.
        const double left = e.kind == SequenceEventKind::BlockStart ? 4 + 8.0 * depth + k + 26 : 12 + 8.0 * depth;
        // The right frame edge is inset by 4 and by 8 per level, and each label must end before
        // it.
        EXPECT_LE(left + w, layout.width - 4 - 8.0 * depth) << std::string(e.text.begin(), e.text.end());
    }
    EXPECT_EQ(labels, 4u);

    DiagramColors light, dark, solarized;
    light.background = 0xFFFFFF, light.line = 0x6E6359;          // #59636E
    dark.background = 0x17110D, dark.line = 0xA19891;            // #0D1117, #9198A1
    solarized.background = 0x362B00, solarized.line = 0x756E58;  // #002B36, #586E75
    for (const DiagramColors& c : {light, dark, solarized})
        EXPECT_GE(ContrastRatio(SequenceNumberColour(c), c.line), 4.5) << c.background;
}

// Numbers of more than one digit widen their discs, which stay beside the start of their message, off
// the lifeline, in both directions and beside activation bars.
TEST(SequenceLayout, MessageNumbersFitTheirDiscs) {
    std::wstring text = L"sequenceDiagram\nautonumber\nparticipant A\nparticipant B\n";
    // Alternating calls and replies switch B's activation bar on and off with each message. The
    // 120 numbers reach three digits, so discs are checked beside bars in both directions and at
    // every width.
    for (int i = 0; i < 120; ++i) text += i % 2 ? L"B-->>-A: back\n" : L"A->>+B: ask\n";
    SequenceDiagram model;
    ASSERT_TRUE(ParseSequenceDiagram(model, SplitDiagramLines(text)));
    SequenceLayout layout;
    const DiagramMeasure measure = EstimatedMeasure();
    ASSERT_TRUE(LayOutSequenceDiagram(model, measure, layout));
    size_t numbers = 0;
    for (const SequenceEvent& e : model.events) {
        if (e.number == 0) continue;
        ++numbers;
        double digits = 0, h = 0;
        measure.measure(nullptr, DiagramFont::Small, std::to_wstring(e.number), digits, h);
        double left = 0, width = 0, start = 0, end = 0;
        int dir = 0;
        SequenceNumberBox(model, layout, e, digits, left, width);
        SequenceMessageEnds(model, layout, e, start, end, dir);
        EXPECT_GE(width, 16);
        EXPECT_GE(width, digits + 4) << e.number;
        // The disc keeps a gap of about 4 or more from the message's start, on the side the
        // message runs towards.
        EXPECT_GE(dir > 0 ? left - start : start - (left + width), 3.9) << e.number;
        // The far edge of the disc stays within the length of the message.
        EXPECT_LE(dir > 0 ? left + width : start - left, std::fabs(end - start)) << e.number;
        if (e.number < 10) {
            EXPECT_EQ(width, 16);
            // A one-digit disc is 16 wide, and its centre lies 12 from the start in the message's
            // direction.
            EXPECT_EQ(left + 8, start + 12 * dir);
        }
    }
    EXPECT_EQ(numbers, 120u);
}

TEST(SequenceLayout, LoginIsLaidOutWithNothingOverlapping) {
    std::wstring text, encoding;
    ASSERT_TRUE(ReadTextFile(TestDataPath("diagrams/sequence-login.mmd"), text, encoding));
    SequenceDiagram model;
    ASSERT_TRUE(ParseSequenceDiagram(model, SplitDiagramLines(text)));
    SequenceLayout layout;
    ASSERT_TRUE(LayOutSequenceDiagram(model, EstimatedMeasure(), layout));
    ASSERT_EQ(model.participants.size(), 4u);
    EXPECT_TRUE(model.participants[0].isActor);
    EXPECT_EQ(model.participants[2].label, L"Auth API");
    EXPECT_EQ(layout.header, 64);

    // Every text in its own place: message texts over their lines, notes, block tags and section labels.
    std::vector<std::pair<Box, size_t>> texts;
    size_t messages = 0, notes = 0, blocks = 0;
    for (size_t i = 0; i < model.events.size(); ++i) {
        const SequenceEvent& e = model.events[i];
        if (e.kind == SequenceEventKind::Message) {
            ++messages;
            if (e.participant1 == e.participant2) {
                // A self-message's text is taken to start 8 right of the lifeline, since it has no
                // second end to centre between.
                const double s = model.participants[size_t(e.participant1)].x;
                texts.push_back({{s + 8, e.y, s + 8 + e.textWidth, e.y + e.textHeight}, i});
                EXPECT_LE(s + 8 + e.textWidth, layout.width);
                continue;
            }
            double start = 0, end = 0;
            int dir = 0;
            SequenceMessageEnds(model, layout, e, start, end, dir);
            EXPECT_LE(e.textWidth, std::fabs(end - start)) << i;  // the text fits between the lifelines
            const double mid = (start + end) / 2;
            texts.push_back({{mid - e.textWidth / 2, e.y, mid + e.textWidth / 2, e.y + e.textHeight}, i});
            EXPECT_GT(e.lineY, e.y + e.textHeight) << i;  // the line runs below its text
        } else if (e.kind == SequenceEventKind::Note) {
            ++notes;
            double left = 0, w = 0;
            SequenceNoteBox(model, e, left, w);
            // A note's box is its text height plus 14 for padding.
            texts.push_back({{left, e.y, left + w, e.y + e.textHeight + 14}, i});
            EXPECT_GE(left, 0) << i;
            EXPECT_LE(left + w, layout.width) << i;
        } else if (e.kind == SequenceEventKind::BlockStart) {
            ++blocks;
            // A block tag is taken as a fixed box from the frame's left edge to x 200, 20 high.
            texts.push_back({{4.0 + 8 * e.depth, e.y, 200, e.y + 20}, i});
            EXPECT_GT(e.endY, e.y);
        } else if (e.kind == SequenceEventKind::BlockSection) {
            // A section label sits 12 in, with 20 of padding around its text.
            texts.push_back({{12, e.y + 2, 12 + e.textWidth + 20, e.y + 20}, i});
        }
    }
    EXPECT_EQ(messages, 10u);
    EXPECT_EQ(notes, 2u);
    EXPECT_EQ(blocks, 2u);
    // Every pair of boxes is compared once. With 10 messages, 2 notes and 2 blocks plus sections,
    // the quadratic loop stays short.
    for (size_t a = 0; a < texts.size(); ++a)
        for (size_t b = a + 1; b < texts.size(); ++b)
            EXPECT_FALSE(Overlap(texts[a].first, texts[b].first))
                << "events " << texts[a].second << " and " << texts[b].second;
    // Every event lies above the row of bottom boxes.
    for (const SequenceEvent& e : model.events) EXPECT_LT(e.y, layout.bottomRow);
    EXPECT_EQ(layout.activations.size(), 2u);
}

}  // namespace
