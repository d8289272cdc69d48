// Fuzz target of the font asset: random object data is read through a random stored type tree
// (and, with option bit 1, the layout reader) into a Font, as loading does, twice into the same
// font (a reload, which must close the faces over the old bytes first). Each read is followed by
// the load notification, so the stored font bytes reach FreeType's memory faces and older data
// its grid conversion, and by a glyph request. The size must come out in range and a grid must
// stay within its cap; reports of damaged data are expected.
#include <cstdint>
#include <cstdlib>
#include "Modules/TextRendering/FontFaces.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
// The stored glyphs (44 bytes each at the least) and a grid of at most 65536 cells.
void Use(TextRendering::Font& font, size_t objectSize)
{
    font.PostLoad(0);
    if (font.GetFontSize() < 0 || font.GetFontSize() > 100000)
        abort();
    if (font.GetData().m_CharacterRects.size() > 65536 + objectSize / 44 + 1)
        abort();
    TextRendering::RasterizedGlyph glyph;
    TextRendering::RasterizeGlyph(font, 'A', 0, 0, 1.0f, glyph);
    const uint16_t text[] = {'A', 'b', 0x4E2D};
    font.RequestCharacters(text, 3, 0, 0, 1.0f);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    ReadObjectAsLoading<TextRendering::Font>(tree, input, MemLabelIdentifier::Font, Use);
    return 0;
}
