// A string shown as geometry: the component lays its text out through the module's cached text
// meshes and writes the quads into a hidden mesh of its own, scaled by the font's pixel scale and
// the character size, y up, placed by anchor and alignment around the game object's origin.
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/BasicString.h"

class Mesh;
namespace TextRendering
{
class Font;
}

namespace TextRenderingPrivate
{
class TextMesh : public Kestu::Component
{
    REGISTER_CLASS(TextMesh, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr size_t kMaxTextBytes = 16383;

    TextMesh(MemLabelId label, ObjectCreationMode mode);
    ~TextMesh() override;

    // The "OnDidAddComponent" handler: a renderer added later is bound as well.
    static void InitializeClass();

    void Reset() override;
    void PostLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;

    // Version 3.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Lays the text out again into the hidden mesh.
    void ApplyToMesh();
    // When the game object is active and has a MeshRenderer: hands it the hidden mesh and, when
    // its first material does not resolve, the font's material.
    void UpdateRendererBinding();
    // A new text (UTF-8) is stored and laid out; the same text changes nothing.
    void SetText(const char* utf8, size_t length);
    const basic_string& GetText() const { return m_Text; }

    // The hidden mesh, made on first need.
    Mesh* GetMesh();
    TextRendering::Font* GetFont();
    // Layouts written into the mesh so far.
    uint32_t GetMeshGeneration() const { return m_MeshGeneration; }

    basic_string m_Text;
    PPtr<TextRendering::Font> m_Font;
    float m_OffsetZ = 0.0f;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    bool m_RichText = true;

private:
    int32_t m_Mesh = 0; // instance ID of the hidden mesh
    int32_t m_DefaultFont = 0;
    uint32_t m_MeshGeneration = 0;
};

// The first bytes of UTF-8 text, at most limit, cut back to a code-point boundary.
size_t CutUTF8AtBoundary(const char* utf8, size_t length, size_t limit);

void RegisterTextMeshBindings();
}

template<class TransferFunction>
void TextRenderingPrivate::TextMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Kestu::Component::Transfer(transfer);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle", 0x800000);
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}
