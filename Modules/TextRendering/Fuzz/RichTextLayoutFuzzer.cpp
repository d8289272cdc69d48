// Fuzz target of rich text and the text layout: the first 16 bytes choose the layout's settings
// (size, wrap width, height limit, alignment, tab size, line spacing, rich text, pixel
// correctness, continuing past the height), the rest is UTF-16 text with any markup, laid out
// with the layout tests' static font (printable ASCII glyphs 10 wide). With option bit 7 the bytes are
// also a text mesh's UTF-8 text. The layout must keep at most four vertices a character and its
// material counts must add up to the vertices it kept.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/RichText.h"
#include "Modules/TextRendering/TextLayout.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/Tests/LayoutTestFont.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
TextRendering::Font* s_Font = nullptr;

float FloatAt(const uint8_t* data)
{
    float value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    TextRendering::LoadTextRenderingModule();
    s_Font = fonttest::MakeLayoutTestFont();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kOptions = 16;
    if (size < kOptions)
        return 0;
    const uint8_t options = data[0];
    const size_t length = (size - kOptions) / 2;
    dynamic_array<uint16_t> text(length, MemLabelIdentifier::TempAlloc);
    if (length != 0)
        std::memcpy(text.data(), data + kOptions, length * 2);

    TextRendering::TextLayoutParameters parameters;
    parameters.text = text.data();
    parameters.length = int32_t(length);
    parameters.font = s_Font;
    parameters.size = int8_t(data[1]) * 4;
    parameters.extentsWidth = FloatAt(data + 4);
    parameters.extentsHeight = FloatAt(data + 8);
    parameters.lineSpacing = FloatAt(data + 12);
    parameters.alignment = data[2] % 3;
    parameters.tabSize = int8_t(data[3]);
    parameters.richText = (options & 1) != 0;
    parameters.pixelCorrect = (options & 2) != 0;
    parameters.continuePastHeight = (options & 4) != 0;
    uint32_t errors = 0;
    parameters.errorFlags = &errors;

    dynamic_array<TextRendering::TextVertex> vertices(MemLabelIdentifier::TempAlloc);
    TextRendering::TextLayoutState layout(parameters, vertices, MemLabelIdentifier::TempAlloc);
    layout.PrepareLayout();
    layout.LayoutText();
    if (vertices.size() > 4 * (length + 1))
        abort();
    layout.SortVerticesByMaterial();
    size_t kept = 0;
    for (size_t m = 0; m < layout.GetMaterialCount(); ++m)
        kept += layout.GetMaterialCharacterCount(m);
    if (kept * 4 != vertices.size())
        abort();
    layout.ComputeTextBounds();

    if ((options & 0x80) != 0)
    {
        auto* mesh = ProduceObject<TextRenderingPrivate::TextMesh>(MemLabelIdentifier::BaseObject);
        mesh->Reset();
        mesh->m_Font = PPtr<TextRendering::Font>(s_Font);
        mesh->m_Anchor = int16_t(data[2] % 9);
        mesh->m_Alignment = int16_t(data[3] % 3);
        mesh->SetText(reinterpret_cast<const char*>(data + kOptions), size - kOptions);
        DestroySingleObject(mesh);
        // No frames pass here: the cached layouts go after each input.
        if (TextRendering::TextRenderingModule* module = TextRendering::GetTextRenderingModule())
            module->FlushCachedTextMeshes();
    }
    return 0;
}
