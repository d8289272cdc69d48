// A sprite asset: a rectangle of a texture with its pivot, pixels per unit, slicing borders, mesh
// and physics outline. The drawing data lives in the embedded render data; renderers that draw
// the sprite link themselves as users and are told when it goes away or changes.
#pragma once
#include <utility>
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/GUID.h"

class SpriteAtlas;

// Atlases are referenced by their class name, so that this header needs no atlas class.
template<>
inline PPtrTypeString MakePPtrTypeString<SpriteAtlas>()
{
    return PPtrTypeString("SpriteAtlas");
}

class Sprite;
class SpriteUser;

// A user's place in a sprite's user list.
class SpriteUserLink
{
public:
    explicit SpriteUserLink(SpriteUser* user) : m_User(user) {}
    ~SpriteUserLink() { Unlink(); }
    SpriteUserLink(const SpriteUserLink&) = delete;
    SpriteUserLink& operator=(const SpriteUserLink&) = delete;

    void Unlink();
    bool IsLinked() const { return m_Sprite != nullptr; }
    Sprite* GetSprite() const { return m_Sprite; }
    SpriteUser* GetUser() const { return m_User; }

private:
    friend class Sprite;
    SpriteUser* m_User;
    Sprite* m_Sprite = nullptr;
    SpriteUserLink* m_Previous = nullptr;
    SpriteUserLink* m_Next = nullptr;
};

// What a sprite tells the objects that depend on it.
class SpriteUser
{
public:
    // The sprite goes away: drop the pointer and finish or cancel work that reads it.
    virtual void OnSpriteDestroyed() = 0;
    // The render data was replaced (an atlas bound it): refresh what was derived from it.
    virtual void OnSpriteRenderDataChanged() = 0;
    virtual ~SpriteUser() {}
};

struct SpriteBone
{
    basic_string name;
    Vector3f position;
    Quaternionf rotation;
    float length = 0.0f;
    int32_t parentId = -1;

    static const char* GetTypeString() { return "SpriteBone"; }
    static constexpr uint32_t kMinimumStoredSize = 40;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(position, "position");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(length, "length");
        transfer.Transfer(parentId, "parentId");
    }
};

class Sprite : public NamedObject
{
    REGISTER_CLASS(Sprite, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    // Bit of the load mode that suppresses the atlas lookup.
    static constexpr int32_t kPostLoadNoAtlasLookup = 1 << 2;

    Sprite(MemLabelId label, ObjectCreationMode mode);
    ~Sprite() override;

    void CleanupBeforeDestroy() override;
    void PostLoad(int32_t mode) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    AABB GetBounds(bool flipX = false, bool flipY = false, bool pivotCentred = false) const;
    // The transparent margins packing trimmed away: left, bottom, right, top.
    Vector4f GetPadding() const;
    Vector4f GetOuterUVs() const;
    Vector4f GetInnerUVs() const;
    uint32_t GetPackingMode() const { return (m_RD.settingsRaw & kSpriteSettingPackingMode) != 0 ? 1u : 0u; }
    bool GetPacked() const { return (m_RD.settingsRaw & kSpriteSettingPacked) != 0; }
    const std::pair<GUID, int64_t>& GetRenderDataKey() const { return m_RenderDataKey; }

    bool IsRenderDataReady() const;
    // False, doing nothing, when the texture does not resolve and the sprite may not be drawn
    // without one; otherwise fresh texture coordinates and, with upload, fresh GPU buffers.
    bool PrepareRenderData(bool upload);
    void MarkRenderDataDirty() { m_RD.MarkStale(); }
    // Outline paths in world units around the pivot, added to paths: the boundary loops of
    // the mesh when the mesh is the sprite's own polygon; otherwise the alpha of the texture inside m_Rect
    // traced by vertex removal (pixels above alphaThreshold; widening as for GenerateSpriteOutline,
    // a negative one taking m_Extrude; detail 0..1, or negative for automatic). Nothing when the
    // texture does not resolve; a texture that cannot be read logs an error.
    void GenerateOutline(uint8_t alphaThreshold, bool keepHoles, Polygon2D::TPaths& paths, int32_t widening, float detail) const;

    void AddUser(SpriteUserLink& link);
    // Stores the atlas reference, binds to it and tells every user.
    void SetSpriteAtlas(int32_t atlasInstanceID);
    // Takes the atlas's render data for this sprite when it has one; false otherwise.
    bool BindToAtlas(bool allowLookup);

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    uint32_t GetSpriteID() const { return m_SpriteID; }
    int32_t GetSpriteAtlasInstanceID() const { return m_SpriteAtlas.GetInstanceID(); }
    const dynamic_array<basic_string>& GetAtlasTags() const { return m_AtlasTags; }
    const dynamic_array<dynamic_array<Vector2f>>& GetPhysicsShape() const { return m_PhysicsShape; }
    const dynamic_array<SpriteBone>& GetBones() const { return m_Bones; }

    // Set-up for code that builds sprites (the content builder, tests).
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    void SetOffset(const Vector2f& offset) { m_Offset = offset; }
    void SetBorder(const Vector4f& border) { m_Border = border; }
    void SetPivot(const Vector2f& pivot) { m_Pivot = pivot; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }
    void SetExtrude(uint32_t extrude) { m_Extrude = extrude; }
    void SetIsPolygon(bool polygon) { m_IsPolygon = polygon; }
    void SetRenderDataKey(const std::pair<GUID, int64_t>& key) { m_RenderDataKey = key; }
    dynamic_array<basic_string>& GetAtlasTagsForWriting() { return m_AtlasTags; }
    dynamic_array<dynamic_array<Vector2f>>& GetPhysicsShapeForWriting() { return m_PhysicsShape; }
    dynamic_array<SpriteBone>& GetBonesForWriting() { return m_Bones; }

private:
    // A non-finite or non-positive pixels per unit would make every bound infinite.
    void CheckPixelsToUnits();
    bool GetScaledTexelSize(float& x, float& y) const;
    friend class SpriteUserLink;
    void ReleaseSpriteID();

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    Vector2f m_Pivot;
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    SpriteUserLink* m_FirstUser = nullptr;
    SpriteUserLink* m_LastUser = nullptr;
    std::pair<GUID, int64_t> m_RenderDataKey;
    dynamic_array<basic_string> m_AtlasTags;
    PPtr<SpriteAtlas> m_SpriteAtlas;
    dynamic_array<dynamic_array<Vector2f>> m_PhysicsShape;
    dynamic_array<SpriteBone> m_Bones;
    uint32_t m_SpriteID = 0;
};

// The process-wide source of sprite IDs (24-bit, 0 = none); null outside the engine's life.
uint32_t AllocateSpriteID();
void ReleaseSpriteID(uint32_t id);

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrVisitTransfer>)
    {
        transfer.Transfer(m_SpriteAtlas, "m_SpriteAtlas");
        m_RD.Transfer(transfer);
        return;
    }
    else
    {
        TRANSFER(m_Rect);
        TRANSFER(m_Offset);
        TRANSFER(m_Border);
        TRANSFER(m_PixelsToUnits);
        TRANSFER(m_Pivot);
        TRANSFER(m_Extrude);
        TRANSFER(m_IsPolygon);
        transfer.Align();
        TRANSFER(m_RenderDataKey);
        TRANSFER(m_AtlasTags);
        transfer.Align();
        TRANSFER(m_SpriteAtlas);
        transfer.Align();
        TRANSFER(m_RD);
        transfer.Align();
        TRANSFER(m_PhysicsShape);
        transfer.Align();
        TRANSFER(m_Bones);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.GetFlags() == kTransferObjectCopy)
                m_RD.MarkStale();
            CheckPixelsToUnits();
            m_RD.ValidateMesh(GetName(), GetInstanceID());
        }
    }
}
