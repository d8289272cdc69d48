#include "Modules/TextRendering/TextRenderingModule.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace TextRendering
{
namespace
{
constexpr MemLabelId kTextLabel = MemLabelIdentifier::Font;
TextRenderingModule* s_Module = nullptr;

float Scaled(const Font& font, float metric, int32_t size)
{
    const int32_t fontSize = font.GetFontSize();
    if (size == 0 || fontSize == 0)
        return metric;
    return metric * float(std::min(size, Font::kMaxGlyphSize)) / float(fontSize);
}

void FlushAfterSceneIntegrated(int32_t, void*, int32_t)
{
    if (s_Module != nullptr)
        s_Module->FlushCachedTextMeshes();
}

void FlushForDevice()
{
    if (s_Module != nullptr)
        s_Module->FlushCachedTextMeshes();
}

void SweepHook()
{
    if (s_Module != nullptr)
        s_Module->SweepCachedTextMeshes();
}

Font* ResolveFont(int32_t instanceID)
{
    Object* object = instanceID != 0 ? InstanceIDMapFind(instanceID) : nullptr;
    return object != nullptr && object->Is<Font>() ? static_cast<Font*>(object) : nullptr;
}
}

CachedTextMesh::CachedTextMesh()
    : vertices(kTextLabel)
    , materialCounts(kTextLabel)
    , text(kTextLabel)
    , penPositions(kTextLabel)
{
}

CachedTextMesh::~CachedTextMesh()
{
    if (vertexBuffer != nullptr || indexBuffer != nullptr)
    {
        if (GfxDevice* device = GetUncheckedGfxDevice())
        {
            if (vertexBuffer != nullptr)
                device->DeleteBuffer(vertexBuffer);
            if (indexBuffer != nullptr)
                device->DeleteBuffer(indexBuffer);
        }
    }
}

TextRenderingModule::TextRenderingModule()
    : m_Cache(kTextLabel)
{
}

TextRenderingModule::~TextRenderingModule()
{
    FlushCachedTextMeshes();
}

Font* TextRenderingModule::GetDefaultFont()
{
    if (Font* font = ResolveFont(m_DefaultFont))
        return font;
    Font* font = GetBuiltinDefaultFont();
    m_DefaultFont = font != nullptr ? font->GetInstanceID() : 0;
    return font;
}

CachedTextMesh* TextRenderingModule::GetTextMeshGenerator(const uint16_t* text, int32_t length, Font* font, int32_t anchor, int32_t alignment,
    bool richText, bool pixelCorrect, ColorRGBA32 color, float wrapWidth, float tabSize, float lineSpacing, float pixelScale, int32_t size,
    int32_t style, int32_t keepFrames)
{
    if (font == nullptr)
        font = GetDefaultFont();
    if (font == nullptr)
        return nullptr;
    if (text == nullptr || length < 0)
        length = 0;
    const bool overrides = size != 0 || style != 0;
    if (!font->IsDynamic())
        size = style = 0;
    else
        size = std::min(size, Font::kMaxGlyphSize);
    if (alignment == 3 && anchor >= 0 && anchor <= 8)
        alignment = anchor % 3;

    const int32_t fontID = font->GetInstanceID();
    const int32_t frame = CurrentFrameCount();
    for (CachedTextMesh* entry : m_Cache)
    {
        if (entry->font != fontID || (anchor != 9 && entry->anchor != anchor) || entry->alignment != alignment || entry->wrapWidth != wrapWidth ||
            entry->tabSize != tabSize || entry->lineSpacing != lineSpacing || entry->size != size || entry->pixelScale != pixelScale ||
            entry->style != style || entry->richText != richText || entry->pixelCorrect != pixelCorrect || !(entry->color == color) ||
            entry->text.size() != size_t(length))
            continue;
        if (length > 0 && memcmp(entry->text.data(), text, size_t(length) * sizeof(uint16_t)) != 0)
            continue;
        entry->lastUsedFrame = frame;
        return entry;
    }

    if (!font->IsDynamic() && overrides)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    CachedTextMesh* entry = KESTU_NEW(CachedTextMesh, kTextLabel);
    entry->font = fontID;
    entry->anchor = anchor == 9 ? 0 : anchor;
    entry->alignment = alignment;
    entry->richText = richText;
    entry->pixelCorrect = pixelCorrect;
    entry->color = color;
    entry->wrapWidth = wrapWidth;
    entry->tabSize = tabSize;
    entry->lineSpacing = lineSpacing;
    entry->pixelScale = pixelScale;
    entry->size = size;
    entry->style = style;
    entry->keepFrames = keepFrames;
    entry->text.assign(text, text + length);
    Generate(*entry, *font);
    entry->lastUsedFrame = frame;
    m_Cache.push_back(entry);
    return entry;
}

void TextRenderingModule::Generate(CachedTextMesh& entry, Font& font)
{
    TextLayoutParameters p;
    p.text = entry.text.data();
    p.length = int32_t(entry.text.size());
    p.font = &font;
    p.color = entry.color;
    p.size = entry.size;
    p.extentsWidth = entry.wrapWidth;
    p.extentsHeight = FLT_MAX;
    p.richText = entry.richText;
    p.style = entry.style;
    p.lineSpacing = entry.lineSpacing;
    p.pixelScale = entry.pixelScale;
    p.alignment = entry.alignment;
    p.tabSize = std::isfinite(entry.tabSize) && std::fabs(entry.tabSize) < 1e6f ? int32_t(entry.tabSize) : 0;
    p.pixelCorrect = entry.pixelCorrect;
    TextLayoutState state(p, entry.vertices, MemLabelIdentifier::TempAlloc);
    state.PrepareLayout();
    state.LayoutText();
    state.SortVerticesByMaterial();
    entry.bounds = state.ComputeTextBounds();
    entry.penPositions.assign(state.GetPenPositions().begin(), state.GetPenPositions().end());
    entry.materialCounts.clear();
    for (size_t m = 0; m < state.GetMaterialCount(); ++m)
        entry.materialCounts.push_back(int32_t(state.GetMaterialCharacterCount(m)));
}

void TextRenderingModule::FlushCachedTextMeshes()
{
    while (!m_Cache.empty())
    {
        CachedTextMesh* entry = m_Cache.back();
        m_Cache.pop_back();
        KESTU_DELETE(entry, kTextLabel);
    }
}

void TextRenderingModule::SweepCachedTextMeshes()
{
    const int32_t frame = CurrentFrameCount();
    for (size_t i = m_Cache.size(); i-- > 0;)
    {
        CachedTextMesh* entry = m_Cache[i];
        if (int64_t(entry->keepFrames) < int64_t(frame) - int64_t(entry->lastUsedFrame))
        {
            m_Cache.erase(m_Cache.begin() + i);
            KESTU_DELETE(entry, kTextLabel);
        }
    }
}

Vector2f GetTextBlockOffset(const CachedTextMesh& mesh, const Rectf& rect)
{
    if (mesh.anchor < 0 || mesh.anchor > 8)
        return Vector2f(0.0f, 0.0f);
    const int32_t column = mesh.anchor % 3;
    const int32_t row = mesh.anchor / 3;
    float x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width / 2.0f : rect.x + rect.width;
    float y = row == 0 ? rect.y : row == 1 ? (rect.y + (rect.y + rect.height) - mesh.bounds.height) / 2.0f : rect.y + rect.height - mesh.bounds.height;
    if (mesh.pixelCorrect)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

Vector2f TextRenderingModule::GetCursorPosition(const CachedTextMesh& mesh, const Rectf& rect, int32_t characterIndex)
{
    if (mesh.penPositions.empty())
        return GetTextBlockOffset(mesh, rect);
    int32_t index = std::max(characterIndex, 0);
    index = std::min(index, int32_t(mesh.text.size()));
    if (int64_t(index) * 4 + 4 > 65535)
        index = 16382;
    index = std::min(index, int32_t(mesh.penPositions.size()) - 1);
    return mesh.penPositions[size_t(index)] + GetTextBlockOffset(mesh, rect);
}

int32_t TextRenderingModule::GetCursorIndexAtPosition(const CachedTextMesh& mesh, const Rectf& rect, const Vector2f& point)
{
    const Vector2f offset = GetTextBlockOffset(mesh, rect);
    const float bx = point.x - offset.x;
    const float by = point.y - offset.y;
    Font* font = ResolveFont(mesh.font);
    float h = font != nullptr ? Scaled(*font, font->GetLineSpacing(), mesh.size) : 0.0f;
    if (mesh.pixelCorrect)
        h = std::floor(h + 0.5f);
    const float m = by - h;
    const auto& P = mesh.penPositions;
    const int32_t n = int32_t(P.size());
    if (n == 0)
        return 0;
    int32_t lo = 0, hi = n - 1, r = n - 1;
    for (;;)
    {
        const int32_t mid = (lo + hi) / 2;
        const float y = P[mid].y;
        if (m >= y)
        {
            // Below mid's line.
            r = hi;
            if (mid >= hi)
                break;
            lo = mid + 1;
            continue;
        }
        r = mid - 1;
        if (by >= y)
        {
            // On mid's line: left or right of the middle between its neighbours.
            const Vector2f& next = mid + 1 < n ? P[mid + 1] : P[mid];
            const Vector2f& prev = mid > 0 ? P[mid - 1] : P[0];
            const float nextX = next.y == y ? next.x : 10000.0f;
            const float prevX = prev.y == y ? prev.x : -10000.0f;
            if (bx > (P[mid].x + nextX) / 2.0f)
            {
                r = hi;
                if (mid >= hi)
                    break;
                lo = mid + 1;
                continue;
            }
            if (!(bx < (P[mid].x + prevX) / 2.0f))
                return mid;
        }
        if (lo >= mid)
            break;
        hi = r;
    }
    return std::max(r, 0);
}

int32_t TextRenderingModule::CountCharactersThatFit(Font* font, const uint16_t* text, int32_t length, int32_t size, int32_t style, float width)
{
    if (font == nullptr)
        font = GetDefaultFont();
    if (font == nullptr || text == nullptr || length <= 0)
        return 0;
    font->RequestCharacters(text, size_t(length), 0, 0, 1.0f);
    float sum = 0.0f;
    for (int32_t i = 0; i < length; ++i)
    {
        const float advance = font->GetCharacterAdvance(text[i], size, style, nullptr, 1.0f);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (width < sum)
            return i;
    }
    return length;
}

namespace
{
constexpr uint32_t kMaxBufferedTextVertices = 65536;

bool MakeTextBuffers(CachedTextMesh& mesh, GfxDevice& device)
{
    const size_t vertexCount = mesh.vertices.size();
    if (vertexCount == 0 || vertexCount > kMaxBufferedTextVertices)
        return false;
    GfxBufferDesc vertexDesc;
    vertexDesc.size = vertexCount * sizeof(TextVertex);
    vertexDesc.target = GfxBufferDesc::kGfxBufferTargetVertex;
    vertexDesc.stride = sizeof(TextVertex);
    mesh.vertexBuffer = device.CreateBuffer(vertexDesc);
    const size_t quads = vertexCount / 4;
    dynamic_array<uint16_t> indices(MemLabelIdentifier::TempAlloc);
    indices.reserve(quads * 6);
    for (size_t k = 0; k < quads; ++k)
    {
        const uint16_t b = uint16_t(k * 4);
        const uint16_t quad[6] = {uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3), b};
        indices.insert(indices.end(), quad, quad + 6);
    }
    GfxBufferDesc indexDesc;
    indexDesc.size = indices.size() * sizeof(uint16_t);
    indexDesc.target = GfxBufferDesc::kGfxBufferTargetIndex;
    indexDesc.stride = sizeof(uint16_t);
    mesh.indexBuffer = device.CreateBuffer(indexDesc);
    if (mesh.vertexBuffer == nullptr || mesh.indexBuffer == nullptr)
    {
        if (mesh.vertexBuffer != nullptr)
            device.DeleteBuffer(mesh.vertexBuffer);
        if (mesh.indexBuffer != nullptr)
            device.DeleteBuffer(mesh.indexBuffer);
        mesh.vertexBuffer = mesh.indexBuffer = nullptr;
        return false;
    }
    device.UpdateBuffer(mesh.vertexBuffer, mesh.vertices.data(), 0);
    device.UpdateBuffer(mesh.indexBuffer, indices.data(), 0);
    return true;
}
}

namespace
{
// Whether the cache still holds the entry (a flush frees every entry its callers hold).
[[maybe_unused]] bool IsCachedTextMeshAlive(const CachedTextMesh& mesh)
{
    if (s_Module == nullptr)
        return false;
    const auto& cache = s_Module->GetCache();
    return std::find(cache.begin(), cache.end(), &mesh) != cache.end();
}
}

void DrawCachedTextMeshPart(CachedTextMesh& mesh, GfxDevice& device, VertexDeclaration* declaration, int32_t materialIndex)
{
    AssertMsg(IsCachedTextMeshAlive(mesh), "A cached text mesh is drawn after the cache let it go: fetch it again after every text request");
    if (materialIndex < 0 || size_t(materialIndex) >= mesh.materialCounts.size() || mesh.materialCounts[size_t(materialIndex)] <= 0)
        return;
    uint32_t first = 0;
    for (int32_t m = 0; m < materialIndex; ++m)
        first += uint32_t(mesh.materialCounts[size_t(m)]);
    const uint32_t quads = uint32_t(mesh.materialCounts[size_t(materialIndex)]);
    if (size_t(first + quads) * 4 > mesh.vertices.size())
        return;
    if (mesh.drawnOnce && !mesh.buffersFailed)
    {
        if (mesh.vertexBuffer == nullptr && !MakeTextBuffers(mesh, device))
            mesh.buffersFailed = true;
        if (mesh.vertexBuffer != nullptr)
        {
            const VertexStreamSource stream{mesh.vertexBuffer, uint32_t(sizeof(TextVertex))};
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = first * 6 * uint32_t(sizeof(uint16_t));
            range.indexCount = quads * 6;
            range.firstVertex = first * 4;
            range.vertexCount = quads * 4;
            DrawBuffersWithIndexBuffer(device, mesh.indexBuffer, &stream, 1, &range, 1, declaration);
            return;
        }
    }
    DynamicVBO* vbo = GetDynamicVBO(device);
    DynamicVBOChunk chunk;
    if (vbo == nullptr || !vbo->GetChunk(uint32_t(sizeof(TextVertex)), quads * 4, 0, kPrimitiveQuads, chunk))
        return;
    memcpy(chunk.vertices, mesh.vertices.data() + size_t(first) * 4, size_t(quads) * 4 * sizeof(TextVertex));
    vbo->ReleaseChunk(quads * 4, 0);
    vbo->DrawChunk(declaration);
    mesh.drawnOnce = true;
}

TextRenderingModule* GetTextRenderingModule()
{
    return s_Module;
}

void LoadTextRenderingModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = KESTU_NEW(TextRenderingModule, kTextLabel);
    SetTextRenderingModuleInterface(s_Module);
    g_PlayerCoreHooks.cachedDataCleanup = &SweepHook;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.afterSceneIntegrated.IsRegistered(&FlushAfterSceneIntegrated))
        callbacks.afterSceneIntegrated.Register(&FlushAfterSceneIntegrated);
    GetGfxDeviceResourceCallbacks().recreateResources.Register(&RebuildAllDynamicFonts);
    GetGfxDeviceResourceCallbacks().releaseResources.Register(&FlushForDevice);
}

void UnloadTextRenderingModule()
{
    if (s_Module == nullptr)
        return;
    GetGfxDeviceResourceCallbacks().recreateResources.Unregister(&RebuildAllDynamicFonts);
    GetGfxDeviceResourceCallbacks().releaseResources.Unregister(&FlushForDevice);
    if (g_PlayerCoreHooks.cachedDataCleanup == &SweepHook)
        g_PlayerCoreHooks.cachedDataCleanup = nullptr;
    TextRenderingModule* module = s_Module;
    s_Module = nullptr;
    SetTextRenderingModuleInterface(nullptr);
    KESTU_DELETE(module, kTextLabel);
}

// A text mesh's layout can rebuild its font's texture and so come back here: each rebuild grows the
// texture until the device's limit, after which requests fail without rebuilding, so the nesting
// ends.
void RegenerateAllTextMeshes()
{
    if (s_Module != nullptr)
        s_Module->FlushCachedTextMeshes();
    dynamic_array<Object*, 0> textMeshes(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<TextRenderingPrivate::TextMesh>(), textMeshes, false);
    for (Object* textMesh : textMeshes)
        static_cast<TextRenderingPrivate::TextMesh*>(textMesh)->ApplyToMesh();
}
}
