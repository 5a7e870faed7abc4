// Direct2dExtras.h - the parts of Direct2D's SVG document interface that the mingw-w64 headers lack,
// declared from their documented form: ID2D1DeviceContext5 with the device contexts it derives from, and
// ID2D1SvgDocument. Only the methods the renderer calls carry their real signatures; the others are there
// to keep each interface's method table in its documented order and length.
#pragma once

#include <d2d1_1.h>
#include <objidl.h>

interface ID2D1SvgElement;

// ID2D1SvgDocument (Windows 10 1703): an SVG document parsed by Direct2D.
interface ID2D1SvgDocument : public ID2D1Resource {
    STDMETHOD(SetViewportSize)(D2D1_SIZE_F viewportSize) PURE;
    STDMETHOD_(void, SvgDocumentSlot1)() PURE;  // GetViewportSize
    STDMETHOD_(void, SvgDocumentSlot2)() PURE;  // SetRoot
    STDMETHOD_(void, SvgDocumentSlot3)() PURE;  // GetRoot
    STDMETHOD_(void, SvgDocumentSlot4)() PURE;  // FindElementById
    STDMETHOD_(void, SvgDocumentSlot5)() PURE;  // Serialize
    STDMETHOD_(void, SvgDocumentSlot6)() PURE;  // Deserialize
    STDMETHOD_(void, SvgDocumentSlot7)() PURE;  // CreatePaint
    STDMETHOD_(void, SvgDocumentSlot8)() PURE;  // CreateStrokeDashArray
    STDMETHOD_(void, SvgDocumentSlot9)() PURE;  // CreatePointCollection
    STDMETHOD_(void, SvgDocumentSlot10)() PURE; // CreatePathData
};

// ID2D1DeviceContext1 (Windows 8.1): geometry realizations.
interface ID2D1DeviceContext1 : public ID2D1DeviceContext {
    STDMETHOD_(void, DeviceContext1Slot0)() PURE;  // CreateFilledGeometryRealization
    STDMETHOD_(void, DeviceContext1Slot1)() PURE;  // CreateStrokedGeometryRealization
    STDMETHOD_(void, DeviceContext1Slot2)() PURE;  // DrawGeometryRealization
};

// ID2D1DeviceContext2 (Windows 10): ink, gradient meshes, image sources, lookup tables.
interface ID2D1DeviceContext2 : public ID2D1DeviceContext1 {
    STDMETHOD_(void, DeviceContext2Slot0)() PURE;   // CreateInk
    STDMETHOD_(void, DeviceContext2Slot1)() PURE;   // CreateInkStyle
    STDMETHOD_(void, DeviceContext2Slot2)() PURE;   // CreateGradientMesh
    STDMETHOD_(void, DeviceContext2Slot3)() PURE;   // CreateImageSourceFromWic
    STDMETHOD_(void, DeviceContext2Slot4)() PURE;   // CreateLookupTable3D
    STDMETHOD_(void, DeviceContext2Slot5)() PURE;   // CreateImageSourceFromDxgi
    STDMETHOD_(void, DeviceContext2Slot6)() PURE;   // GetGradientMeshWorldBounds
    STDMETHOD_(void, DeviceContext2Slot7)() PURE;   // DrawInk
    STDMETHOD_(void, DeviceContext2Slot8)() PURE;   // DrawGradientMesh
    STDMETHOD_(void, DeviceContext2Slot9)() PURE;   // DrawGdiMetafile (with rectangles)
    STDMETHOD_(void, DeviceContext2Slot10)() PURE;  // CreateTransformedImageSource
};

// ID2D1DeviceContext3 (Windows 10 1607): sprite batches.
interface ID2D1DeviceContext3 : public ID2D1DeviceContext2 {
    STDMETHOD_(void, DeviceContext3Slot0)() PURE;  // CreateSpriteBatch
    STDMETHOD_(void, DeviceContext3Slot1)() PURE;  // DrawSpriteBatch
};

// ID2D1DeviceContext4 (Windows 10 1703): colour and SVG glyphs.
interface ID2D1DeviceContext4 : public ID2D1DeviceContext3 {
    STDMETHOD_(void, DeviceContext4Slot0)() PURE;  // CreateSvgGlyphStyle
    STDMETHOD_(void, DeviceContext4Slot1)() PURE;  // DrawText (with a glyph style)
    STDMETHOD_(void, DeviceContext4Slot2)() PURE;  // DrawTextLayout (with a glyph style)
    STDMETHOD_(void, DeviceContext4Slot3)() PURE;  // DrawColorBitmapGlyphRun
    STDMETHOD_(void, DeviceContext4Slot4)() PURE;  // DrawSvgGlyphRun
    STDMETHOD_(void, DeviceContext4Slot5)() PURE;  // GetColorBitmapGlyphImage
    STDMETHOD_(void, DeviceContext4Slot6)() PURE;  // GetSvgGlyphImage
};

// ID2D1DeviceContext5 (Windows 10 1703): SVG documents.
interface ID2D1DeviceContext5 : public ID2D1DeviceContext4 {
    STDMETHOD(CreateSvgDocument)(IStream* inputXmlStream, D2D1_SIZE_F viewportSize,
                                 ID2D1SvgDocument** svgDocument) PURE;
    STDMETHOD_(void, DrawSvgDocument)(ID2D1SvgDocument* svgDocument) PURE;
    STDMETHOD_(void, DeviceContext5Slot2)() PURE;  // CreateColorContextFromDxgiColorSpace
    STDMETHOD_(void, DeviceContext5Slot3)() PURE;  // CreateColorContextFromSimpleColorProfile
};

// {7836d248-68cc-4df6-b9e8-de991bf62eb7}
constexpr GUID kIidD2D1DeviceContext5 = {0x7836d248, 0x68cc, 0x4df6, {0xb9, 0xe8, 0xde, 0x99, 0x1b, 0xf6, 0x2e, 0xb7}};
