// The class, state, entity-relationship and sequence fixtures drawn through the diagram entry under
// Windows, at their natural size; and broken text of each kind, which gives no picture.
#include <gtest/gtest.h>

#include <windows.h>

#include "TestSupport.h"
#include "diagrams/DiagramRender.h"
#include "document/TextFile.h"

namespace {

DiagramColors Colours() {
    DiagramColors c;
    c.background = 0xFFFFFF;
    c.text = 0x202020;
    c.nodeFill = 0xF0E0D0;
    c.nodeBorder = 0x804000;
    c.line = 0x606060;
    c.clusterFill = 0xF4F4F4;
    c.clusterBorder = 0xC0C0C0;
    return c;
}

TEST(DiagramKinds, FixturesAreDrawnAtTheirNaturalSize) {
    for (const char* name : {"class-domain-model", "state-order", "er-schema", "sequence-login"}) {
        std::wstring text, encoding;
        ASSERT_TRUE(ReadTextFile(TestDataPath(std::string("diagrams/") + name + ".mmd"), text, encoding)) << name;
        int w = 0, h = 0;
        auto picture = RenderDiagram(text, L"Segoe UI", Colours(), 1, 4000, w, h);
        ASSERT_TRUE(picture) << name;
        EXPECT_EQ(w, picture->width) << name;
        EXPECT_EQ(h, picture->height) << name;
        EXPECT_GT(picture->width, 300) << name;
        // Something is drawn inside the margin, which stays transparent.
        size_t opaque = 0;
        for (size_t i = 3; i < picture->pixels.size(); i += 4) opaque += picture->pixels[i] != 0;
        EXPECT_GT(opaque, picture->pixels.size() / 4 / 50) << name;
        EXPECT_EQ(picture->pixels[3], 0) << name;
    }
}

TEST(DiagramKinds, BrokenTextGivesNoPicture) {
    for (const wchar_t* text :
         {L"classDiagram\nA <|-- \nBig Name : x", L"classDiagram\n<<interface", L"stateDiagram\n-->",
          L"stateDiagram-v2\n}\n}\nnote", L"erDiagram\nA o{--|| B", L"erDiagram\ntwo words",
          L"sequenceDiagram\n->>\nnote over", L"sequenceDiagram\nloop\nend\nautonumber"}) {
        int w = -1, h = -1;
        EXPECT_FALSE(RenderDiagram(text, L"Segoe UI", Colours(), 1, 600, w, h)) << text;
        EXPECT_EQ(w, -1);
    }
}

}  // namespace
