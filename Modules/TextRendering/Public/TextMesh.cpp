#include "Modules/TextRendering/Public/TextMesh.h"
#include <cmath>
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Geometry/BoundingVolumes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/UTF16String.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(TextRenderingPrivate, TextMesh, 102, .initialize = &TextRenderingPrivate::TextMesh::InitializeClass);
IMPLEMENT_OBJECT_SERIALIZE(TextRenderingPrivate::TextMesh)

namespace TextRenderingPrivate
{
namespace
{
constexpr MemLabelId kTextMeshLabel = MemLabelIdentifier::Font;
constexpr uint32_t kHiddenMeshFlags = 61;
constexpr size_t kMaxTextMeshVertices = 65536;
}

size_t CutUTF8AtBoundary(const char* utf8, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    size_t cut = limit;
    // Continuation bytes (10xxxxxx) belong to the code point before them.
    while (cut > 0 && (uint8_t(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

namespace
{
void TextMeshHearsComponentAdded(Object* receiver, int32_t, MessageData*)
{
    static_cast<TextMesh*>(receiver)->UpdateRendererBinding();
}

MeshRenderer* RendererOf(Kestu::Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<MeshRenderer>() : nullptr;
}
}

void TextMesh::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<TextMesh>(), kOnDidAddComponent, &TextMeshHearsComponentAdded, nullptr);
}

void TextMesh::UpdateRendererBinding()
{
    GameObject* gameObject = GetGameObjectPtr();
    MeshRenderer* renderer = RendererOf(*this);
    if (gameObject == nullptr || !gameObject->IsActive() || renderer == nullptr)
        return;
    Mesh* mesh = GetMesh();
    if (mesh != nullptr && renderer->GetSharedMesh() != mesh->GetInstanceID())
        renderer->SetSharedMesh(mesh->GetInstanceID());
    if (renderer->GetMaterialCount() < 1)
        return;
    const Material* first = PPtr<Material>(renderer->GetMaterialID(0));
    if (first != nullptr)
        return;
    if (TextRendering::Font* font = GetFont())
        renderer->SetMaterial(font->GetMaterial().GetInstanceID(), 0);
}

TextMesh::TextMesh(MemLabelId label, ObjectCreationMode mode)
    : Kestu::Component(label, mode)
    , m_Text(label)
{
}

TextMesh::~TextMesh() = default;

void TextMesh::Reset()
{
    Kestu::Component::Reset();
    m_OffsetZ = 0.0f;
    m_Alignment = 0;
    m_Anchor = 0;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
}

void TextMesh::CleanupBeforeDestroy()
{
    if (Object* mesh = m_Mesh != 0 ? InstanceIDMapFind(m_Mesh) : nullptr)
        DestroySingleObject(mesh);
    m_Mesh = 0;
    Kestu::Component::CleanupBeforeDestroy();
}

void TextMesh::PostLoad(int32_t mode)
{
    Kestu::Component::PostLoad(mode);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
    {
        UpdateRendererBinding();
        ApplyToMesh();
    }
}

Mesh* TextMesh::GetMesh()
{
    Object* existing = m_Mesh != 0 ? InstanceIDMapFind(m_Mesh) : nullptr;
    if (existing != nullptr && existing->Is<Mesh>())
        return static_cast<Mesh*>(existing);
    Mesh* mesh = Mesh::CreateRuntimeMesh();
    if (mesh == nullptr)
        return nullptr;
    mesh->SetHideFlags(kHiddenMeshFlags);
    m_Mesh = mesh->GetInstanceID();
    return mesh;
}

TextRendering::Font* TextMesh::GetFont()
{
    for (int32_t id : {m_Font.GetInstanceID(), m_DefaultFont})
    {
        Object* object = id != 0 ? InstanceIDMapFind(id) : nullptr;
        if (object != nullptr && object->Is<TextRendering::Font>())
            return static_cast<TextRendering::Font*>(object);
    }
    TextRendering::Font* font = TextRendering::GetBuiltinDefaultFont();
    m_DefaultFont = font != nullptr ? font->GetInstanceID() : 0;
    return font;
}

void TextMesh::SetText(const char* utf8, size_t length)
{
    if (m_Text.size() == length && (length == 0 || memcmp(m_Text.c_str(), utf8, length) == 0))
        return;
    m_Text = basic_string(utf8, length, kTextMeshLabel);
    ApplyToMesh();
}

void TextMesh::ApplyToMesh()
{
    Mesh* mesh = GetMesh();
    TextRendering::Font* font = GetFont();
    TextRendering::TextRenderingModule* module = TextRendering::GetTextRenderingModule();
    if (mesh == nullptr || font == nullptr || module == nullptr)
        return;
    size_t bytes = m_Text.size();
    if (bytes > kMaxTextBytes)
    {
        ErrorStringMsg("String too long for TextMesh (length %zu). Cutting off characters.", bytes);
        bytes = CutUTF8AtBoundary(m_Text.c_str(), bytes, kMaxTextBytes);
    }
    UTF16String text("", MemLabelIdentifier::TempAlloc);
    text.Assign(m_Text.c_str(), bytes);
    TextRendering::CachedTextMesh* cached = module->GetTextMeshGenerator(text.GetText(), text.GetLength(), font, m_Anchor, m_Alignment,
        m_RichText, false, m_Color, 0.0f, m_TabSize, m_LineSpacing, 1.0f, m_FontSize, m_FontStyle, 5);
    if (cached == nullptr)
        return;
    ++m_MeshGeneration;

    const float w = cached->bounds.width;
    const float h = cached->bounds.height;
    const Vector2f block = TextRendering::GetTextBlockOffset(*cached, Rectf(0.0f, 0.0f, -w, 2.0f * h));
    const float xOffset = m_Alignment == 1 ? block.x + w / 2.0f : m_Alignment == 2 ? block.x + w : block.x;
    const float yOffset = block.y;
    const float s = font->GetData().m_PixelScale * m_CharacterSize;
    Matrix4x4f placement;
    placement.SetScale(Vector3f(s, -s, s));
    placement.Get(0, 3) = xOffset * s;
    placement.Get(1, 3) = yOffset * s;
    placement.Get(2, 3) = m_OffsetZ;

    const auto& source = cached->vertices;
    const uint32_t vertexCount = uint32_t(source.size());
    dynamic_array<Vector3f> positions(vertexCount, MemLabelIdentifier::TempAlloc);
    dynamic_array<ColorRGBA32> colors(vertexCount, MemLabelIdentifier::TempAlloc);
    dynamic_array<float> uvs(size_t(vertexCount) * 2, MemLabelIdentifier::TempAlloc);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f& p = source[i].position;
        positions[i] = Vector3f(s * p.x + xOffset * s, -s * p.y + yOffset * s, s * p.z + m_OffsetZ);
        colors[i] = source[i].color;
        uvs[size_t(i) * 2] = source[i].uv.x;
        uvs[size_t(i) * 2 + 1] = source[i].uv.y;
    }
    mesh->Clear(false);
    const bool tooMany = vertexCount > kMaxTextMeshVertices;
    if (tooMany)
        ErrorString("Text mesh generation is limited to 64K vertices!");
    const uint32_t kept = tooMany ? 0 : vertexCount;
    mesh->SetVertices(positions.data(), kept);
    if (kept != 0)
    {
        mesh->SetColors32(colors.data(), kept);
        mesh->SetUv(0, uvs.data(), 2, kept);
    }
    const uint32_t materials = uint32_t(cached->materialCounts.size());
    mesh->SetSubMeshCount(std::max<uint32_t>(materials, 1), false);
    uint32_t first = 0;
    dynamic_array<uint16_t> indices(MemLabelIdentifier::TempAlloc);
    for (uint32_t m = 0; m < materials; ++m)
    {
        const uint32_t quads = tooMany ? 0 : uint32_t(cached->materialCounts[m]);
        indices.clear();
        for (uint32_t k = 0; k < quads; ++k)
        {
            const uint16_t b = uint16_t((first + k) * 4);
            const uint16_t quad[6] = {uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3), b};
            indices.insert(indices.end(), quad, quad + 6);
        }
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), m, 0, Mesh::kIndicesSource16, 0);
        first += quads;
    }
    for (uint32_t m = 0; m < mesh->GetSubMeshCount(); ++m)
        mesh->RecalculateSubmeshBounds(m);

    const Rectf& r = cached->bounds;
    AABB bounds;
    TransformAABB(AABB(Vector3f(r.x + w / 2.0f, r.y + h / 2.0f, 0.0f), Vector3f(w / 2.0f, h / 2.0f, 0.0f)), placement, bounds);
    mesh->SetLocalAABB(bounds);
    MeshRenderer* renderer = RendererOf(*this);
    if (renderer != nullptr && renderer->GetSharedMesh() != mesh->GetInstanceID())
        renderer->SetSharedMesh(mesh->GetInstanceID());
}

namespace
{
void TextMesh_set_text(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    TextMesh& mesh = CoreBindingReceiver<TextMesh>(self);
    if (text == nullptr)
    {
        mesh.SetText("", 0);
        return;
    }
    const basic_string utf8 = ScriptingStringToUTF8(text);
    mesh.SetText(utf8.c_str(), utf8.size());
}
}

void RegisterTextMeshBindings()
{
    AddCoreBinding("KestuEngine.TextMesh::set_text", &TextMesh_set_text);
}
}
