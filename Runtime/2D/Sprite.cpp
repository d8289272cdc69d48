#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include <algorithm>
#include <cmath>
#include <new>
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/Containers/IndexFreeList.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LazyStaticObject.h"

IMPLEMENT_REGISTER_CLASS(Sprite, 213);
IMPLEMENT_OBJECT_SERIALIZE(Sprite)

namespace spriteids
{
LazyStaticObject s_SpriteIDGenerator(MemLabelIdentifier::Sprites);

void CreateSpriteIDGenerator(void*)
{
    s_SpriteIDGenerator.SetRootNames("Rendering", "SpriteIDGenerator");
    s_SpriteIDGenerator.Create(sizeof(IndexFreeList), [](void* memory, MemLabelId label) -> void* { return new (memory) IndexFreeList(label); },
        alignof(IndexFreeList));
}

void DestroySpriteIDGenerator(void*)
{
    s_SpriteIDGenerator.Destroy<IndexFreeList>();
}

InitCleanupCallback s_SpriteIDGeneratorNode(&CreateSpriteIDGenerator, &DestroySpriteIDGenerator, 0);
} // namespace spriteids

uint32_t AllocateSpriteID()
{
    IndexFreeList* generator = spriteids::s_SpriteIDGenerator.Get<IndexFreeList>();
    return generator != nullptr ? generator->AllocateIndex() : 0;
}

void ReleaseSpriteID(uint32_t id)
{
    if (IndexFreeList* generator = spriteids::s_SpriteIDGenerator.Get<IndexFreeList>(); generator != nullptr && id != 0)
        generator->Release(id);
}

void SpriteUserLink::Unlink()
{
    if (m_Sprite == nullptr)
        return;
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        m_Sprite->m_FirstUser = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    else
        m_Sprite->m_LastUser = m_Previous;
    m_Sprite = nullptr;
    m_Previous = nullptr;
    m_Next = nullptr;
}

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_AtlasTags(MemLabelIdentifier::DynamicArray)
    , m_PhysicsShape(MemLabelIdentifier::DynamicArray)
    , m_Bones(MemLabelIdentifier::DynamicArray)
{
}

Sprite::~Sprite()
{
    while (m_FirstUser != nullptr)
        m_FirstUser->Unlink();
    ReleaseSpriteID();
}

void Sprite::ReleaseSpriteID()
{
    if (m_SpriteID == 0)
        return;
    ::ReleaseSpriteID(m_SpriteID);
    m_SpriteID = 0;
}

void Sprite::CleanupBeforeDestroy()
{
    // Each link leaves the list before its user is told, so a user that unlinks itself or another
    // user from its callback cannot break the walk.
    while (SpriteUserLink* link = m_FirstUser)
    {
        link->Unlink();
        if (link->m_User != nullptr)
            link->m_User->OnSpriteDestroyed();
    }
    m_RD.ReleaseResources();
    ReleaseSpriteID();
    NamedObject::CleanupBeforeDestroy();
}

void Sprite::PostLoad(int32_t mode)
{
    NamedObject::PostLoad(mode);
    BindToAtlas((mode & kPostLoadNoAtlasLookup) == 0);
    if (m_SpriteID == 0)
        m_SpriteID = AllocateSpriteID();
}

void Sprite::CheckPixelsToUnits()
{
    if (std::isfinite(m_PixelsToUnits) && m_PixelsToUnits > 0.0f)
        return;
    DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
        "Sprite '%s' has an invalid pixels per unit value; 100 is used instead.", GetName());
    m_PixelsToUnits = 100.0f;
}

AABB Sprite::GetBounds(bool flipX, bool flipY, bool pivotCentred) const
{
    const Vector2f size(m_Rect.width / m_PixelsToUnits, m_Rect.height / m_PixelsToUnits);
    Vector2f factor(0.5f, 0.5f);
    Vector2f shift(m_Offset.x / m_PixelsToUnits, m_Offset.y / m_PixelsToUnits);
    if (pivotCentred)
    {
        factor = Vector2f(std::fabs(m_Pivot.x - 0.5f) + 0.5f, std::fabs(m_Pivot.y - 0.5f) + 0.5f);
        shift = Vector2f(0.0f, 0.0f);
    }
    const Vector2f half(size.x * factor.x, size.y * factor.y);
    float x0 = -half.x - shift.x;
    float x1 = half.x - shift.x;
    float y0 = -half.y - shift.y;
    float y1 = half.y - shift.y;
    if (flipX)
    {
        x0 = -x0;
        x1 = -x1;
    }
    if (flipY)
    {
        y0 = -y0;
        y1 = -y1;
    }
    const Vector3f minimum(std::min(x0, x1), std::min(y0, y1), -0.1f);
    const Vector3f maximum(std::max(x0, x1), std::max(y0, y1), 0.1f);
    return AABB(Vector3f((minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f, (minimum.z + maximum.z) * 0.5f),
        Vector3f((maximum.x - minimum.x) * 0.5f, (maximum.y - minimum.y) * 0.5f, (maximum.z - minimum.z) * 0.5f));
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return Vector4f(o.x, o.y, m_Rect.width - (o.x + r.width), m_Rect.height - (o.y + r.height));
}

// The texture's texel size scaled by the downscale multiplier; false without a texture.
bool Sprite::GetScaledTexelSize(float& x, float& y) const
{
    const Texture2D* texture = m_RD.GetTexture();
    if (texture == nullptr)
        return false;
    x = m_RD.downscaleMultiplier / float(texture->GetDataWidth());
    y = m_RD.downscaleMultiplier / float(texture->GetDataHeight());
    return true;
}

Vector4f Sprite::GetOuterUVs() const
{
    float tx = 0, ty = 0;
    if (!GetScaledTexelSize(tx, ty))
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const Rectf& r = m_RD.textureRect;
    return Vector4f(r.x * tx, r.y * ty, (r.x + r.width) * tx, (r.y + r.height) * ty);
}

Vector4f Sprite::GetInnerUVs() const
{
    float tx = 0, ty = 0;
    if (!GetScaledTexelSize(tx, ty))
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const Rectf& r = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f& b = m_Border;
    return Vector4f(tx * (r.x + b.x - o.x), ty * (r.y + b.y - o.y), tx * (r.x + r.width - (b.z - (m_Rect.width - (o.x + r.width)))),
        ty * (r.y + r.height - (b.w - (m_Rect.height - (o.y + r.height)))));
}

bool Sprite::IsRenderDataReady() const
{
    return m_RD.GetBuffers() != nullptr && !m_RD.AreTextureCoordinatesStale() && !m_RD.AreBuffersStale();
}

bool Sprite::PrepareRenderData(bool upload)
{
    if (m_RD.GetTexture() == nullptr && (m_RD.settingsRaw & kSpriteSettingDrawWithoutTexture) == 0)
        return false;
    if (m_RD.GetSharedMeshData() == nullptr)
        return false; // released by destruction
    m_RD.UpdateTextureCoordinates(false, m_Pivot, m_Rect);
    if (upload)
        m_RD.UploadBuffers();
    return true;
}

void Sprite::GenerateOutline(uint8_t alphaThreshold, bool keepHoles, Polygon2D::TPaths& paths, int32_t widening, float detail) const
{
    if (m_IsPolygon)
    {
        const SpriteMeshData* mesh = m_RD.GetSharedMeshData();
        uint32_t stride = 0;
        const uint8_t* positions = mesh != nullptr ? mesh->vertices.GetChannelDataPointer(kShaderChannelVertex, 0, stride) : nullptr;
        if (positions == nullptr)
            return;
        Polygon2D::TPaths outlines(paths.get_label());
        GenerateOutlineFromMeshBoundary(mesh->GetIndices(), mesh->GetIndexCount(), positions, stride, mesh->vertices.GetVertexCount(), outlines);
        for (const Polygon2D::TPath& outline : outlines)
            paths.push_back(outline);
        return;
    }
    // The tracer keeps paths it is given: trace into a list of its own.
    Polygon2D::TPaths traced(MemLabelIdentifier::TempAlloc);
    const int32_t limit = widening < 0 ? int32_t(std::min<uint32_t>(m_Extrude, 0x7FFFFFFFu)) : widening;
    GenerateSpriteOutline(m_RD.texture.GetInstanceID(), m_Rect, m_Offset, 1, alphaThreshold, limit, keepHoles, detail, traced);
    const float scale = 1.0f / m_PixelsToUnits;
    for (const Polygon2D::TPath& path : traced)
    {
        Polygon2D::TPath units(paths.get_label());
        units.resize_uninitialized(path.size());
        for (size_t i = 0; i < path.size(); ++i)
            units[i] = Vector2f(path[i].x * scale, path[i].y * scale);
        paths.push_back(units);
    }
}

void Sprite::AddUser(SpriteUserLink& link)
{
    link.Unlink();
    link.m_Sprite = this;
    link.m_Previous = m_LastUser;
    link.m_Next = nullptr;
    if (m_LastUser != nullptr)
        m_LastUser->m_Next = &link;
    else
        m_FirstUser = &link;
    m_LastUser = &link;
}

void Sprite::SetSpriteAtlas(int32_t atlasInstanceID)
{
    m_SpriteAtlas.SetInstanceID(atlasInstanceID);
    BindToAtlas(true);
    for (SpriteUserLink* link = m_FirstUser; link != nullptr;)
    {
        SpriteUserLink* next = link->m_Next;
        if (link->m_User != nullptr)
            link->m_User->OnSpriteRenderDataChanged();
        link = next;
    }
}

bool Sprite::BindToAtlas(bool allowLookup)
{
    SpriteAtlas* atlas = ResolveReference<SpriteAtlas>(m_SpriteAtlas.GetInstanceID());
    if (allowLookup && atlas == nullptr && !m_AtlasTags.empty())
        if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
            if (SpriteAtlas* found = manager->FindAtlasForSprite(GetInstanceID()))
            {
                m_SpriteAtlas.SetInstanceID(found->GetInstanceID());
                atlas = found;
            }
    if (atlas == nullptr)
        return false;
    const SpriteAtlasData* entry = atlas->GetRenderData(this);
    if (entry == nullptr)
        return false;
    // The mesh stays the sprite's own.
    m_RD.texture = entry->texture;
    m_RD.alphaTexture = entry->alphaTexture;
    m_RD.textureRect = entry->textureRect;
    m_RD.textureRectOffset = entry->textureRectOffset;
    m_RD.atlasRectOffset = entry->atlasRectOffset;
    m_RD.uvTransform = entry->uvTransform;
    m_RD.downscaleMultiplier = entry->downscaleMultiplier;
    m_RD.settingsRaw = entry->settingsRaw;
    m_RD.MarkStale();
    return true;
}
