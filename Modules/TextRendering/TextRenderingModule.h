// The text-rendering module: the cache of laid-out texts (CachedTextMesh) behind
// ITextRendering, swept once a frame by the player's cached-data hook and flushed after a scene
// load, a font texture rebuild and a device's release of its resources; cursor measures over a
// cached text; and the draw of one material's quads of a cached text. Main thread.
#pragma once
#include <cstdint>
#include "Modules/TextRendering/TextLayout.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Misc/TextRenderingInterface.h"

class GfxBuffer;
class GfxDevice;
class VertexDeclaration;

namespace TextRendering
{
class CachedTextMesh
{
public:
    CachedTextMesh();
    ~CachedTextMesh();
    CachedTextMesh(const CachedTextMesh&) = delete;
    CachedTextMesh& operator=(const CachedTextMesh&) = delete;

    dynamic_array<TextVertex> vertices; // sorted by material
    dynamic_array<int32_t> materialCounts; // quads of each material
    int32_t font = 0; // instance ID
    Rectf bounds;
    int32_t anchor = 0;
    bool pixelCorrect = false;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    bool buffersFailed = false;
    bool drawnOnce = false;
    float wrapWidth = 0.0f;
    int32_t alignment = 0;
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    bool richText = false;
    int32_t size = 0;
    float pixelScale = 1.0f;
    int32_t style = 0;
    ColorRGBA32 color;
    dynamic_array<uint16_t> text;
    dynamic_array<Vector2f> penPositions; // one per character index and the end of the text
    int32_t lastUsedFrame = 0;
    int32_t keepFrames = 5;
};

class TextRenderingModule final : public ITextRendering
{
public:
    TextRenderingModule();
    ~TextRenderingModule();

    CachedTextMesh* GetTextMeshGenerator(const uint16_t* text, int32_t length, Font* font, int32_t anchor, int32_t alignment, bool richText,
        bool pixelCorrect, ColorRGBA32 color, float wrapWidth, float tabSize, float lineSpacing, float pixelScale, int32_t size, int32_t style,
        int32_t keepFrames) override;
    Vector2f GetCursorPosition(const CachedTextMesh& mesh, const Rectf& rect, int32_t characterIndex) override;
    int32_t GetCursorIndexAtPosition(const CachedTextMesh& mesh, const Rectf& rect, const Vector2f& point) override;
    void FlushCachedTextMeshes() override;
    int32_t CountCharactersThatFit(Font* font, const uint16_t* text, int32_t length, int32_t size, int32_t style, float width) override;

    // Destroys the entries unused for more than their keep frames.
    void SweepCachedTextMeshes();
    const dynamic_array<CachedTextMesh*>& GetCache() const { return m_Cache; }
    Font* GetDefaultFont();

private:
    void Generate(CachedTextMesh& entry, Font& font);

    dynamic_array<CachedTextMesh*> m_Cache; // in creation order
    int32_t m_DefaultFont = 0;
};

// The loaded module; null before the module loads and after it unloads.
TextRenderingModule* GetTextRenderingModule();
void LoadTextRenderingModule();
void UnloadTextRenderingModule();

// Where the text block starts in rect by the entry's anchor (0, 0 for anchors beyond 8).
Vector2f GetTextBlockOffset(const CachedTextMesh& mesh, const Rectf& rect);
// Draws one material's quads of the entry: the first draw streams them through the device's
// dynamic vertex buffer; later draws use the entry's own vertex buffer (24 bytes a vertex) and
// 16-bit index buffer, made on first need for at most 65536 vertices (else streamed again).
void DrawCachedTextMeshPart(CachedTextMesh& mesh, GfxDevice& device, VertexDeclaration* declaration, int32_t materialIndex);

// The cache flushed; every text mesh made again (after a font texture rebuild).
void RegenerateAllTextMeshes();
}
