// The text-rendering module's interface as the rest of the engine sees it
// (GetTextRenderingModuleInterface, published with SetTextRenderingModuleInterface): the GUI reaches cached text meshes, cursor positions and fitting counts through it without linking
// to the module; null when the module is absent. The operations keep their fixed slot order.
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace TextRendering
{
class CachedTextMesh;
class Font;

class ITextRendering
{
public:
    // The cached layout of the text with these settings, made when missing (font null: the
    // default font; anchor 9 accepts any cached anchor; alignment 3 the anchor's column). The
    // entry lives while it is used every keepFrames frames and until the next flush.
    virtual CachedTextMesh* GetTextMeshGenerator(const uint16_t* text, int32_t length, Font* font, int32_t anchor, int32_t alignment, bool richText,
        bool pixelCorrect, ColorRGBA32 color, float wrapWidth, float tabSize, float lineSpacing, float pixelScale, int32_t size, int32_t style,
        int32_t keepFrames) = 0;
    // The pen position of a character in the text placed in rect.
    virtual Vector2f GetCursorPosition(const CachedTextMesh& mesh, const Rectf& rect, int32_t characterIndex) = 0;
    // The character under a point of the text placed in rect.
    virtual int32_t GetCursorIndexAtPosition(const CachedTextMesh& mesh, const Rectf& rect, const Vector2f& point) = 0;
    // Destroys every cached entry.
    virtual void FlushCachedTextMeshes() = 0;
    // How many leading characters fit in width; -1 when one has no advance.
    virtual int32_t CountCharactersThatFit(Font* font, const uint16_t* text, int32_t length, int32_t size, int32_t style, float width) = 0;

protected:
    ~ITextRendering() = default;
};
}

// Null while the text module is absent or unloaded.
inline TextRendering::ITextRendering* GetTextRenderingModuleInterface()
{
    return GetModuleInterface<TextRendering::ITextRendering>();
}

inline void SetTextRenderingModuleInterface(TextRendering::ITextRendering* module)
{
    SetModuleInterface<TextRendering::ITextRendering>(module);
}
