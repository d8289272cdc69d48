#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24, "position, colour, texture coordinate 0");

// Position, colour and texture coordinate 0, packed in that order: GUIVertex.
StaticVertexFormat s_GUIVertexFormat((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0));

struct GUIAlignmentState
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    Matrix4x4f inverse = Matrix4x4f::identity;
    float width = 0.0f;
    float height = 0.0f;
};
GUIAlignmentState s_GUIAlignment;

// By instance ID: a material destroyed with the objects (shutdown, a test's clean-up) is made
// again at the next use.
PPtr<Material> s_GUITextureMaterial;
PPtr<Material> s_GUIRoundedRectMaterial;

struct GUIPropertyNames
{
    FastPropertyName mainTex{"_MainTex"};
    FastPropertyName mainTexST{"_MainTex_ST"};
    FastPropertyName mainTexTexelSize{"_MainTex_TexelSize"};
    FastPropertyName mainTexHDR{"_MainTex_HDR"};
    FastPropertyName rect{"_Rect"};
    FastPropertyName borderWidths{"_BorderWidths"};
    FastPropertyName cornerRadiuses{"_CornerRadiuses"};
    FastPropertyName pixelScale{"_PixelScale"};
    FastPropertyName manualTex2SRGB{"_ManualTex2SRGB"};
};

const GUIPropertyNames& GUIPropertyNamesOnce()
{
    static const GUIPropertyNames s_Names;
    return s_Names;
}

Material* MakeGUIMaterial(const char* shaderName)
{
    const ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    return Material::CreateMaterial(shader != nullptr ? shader : Shader::GetDefaultErrorShader(), 61);
}

void EnsureGUIMaterials()
{
    if (static_cast<Material*>(s_GUITextureMaterial) == nullptr)
        s_GUITextureMaterial = MakeGUIMaterial("Hidden/Internal-GUITexture");
    if (static_cast<Material*>(s_GUIRoundedRectMaterial) == nullptr)
        s_GUIRoundedRectMaterial = MakeGUIMaterial("Hidden/Internal-GUIRoundedRect");
}

// The property names are interned at start-up; the materials go with the objects at shutdown.
InitCleanupCallback s_GUITextureState(
    [](void*) { GUIPropertyNamesOnce(); },
    [](void*) {
        s_GUITextureMaterial = PPtr<Material>();
        s_GUIRoundedRectMaterial = PPtr<Material>();
        s_GUIAlignment = GUIAlignmentState();
    });

bool IsGUIPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Scale of "_MainTex" for a texture stored at a padded (power-of-two) size.
Vector2f GUIPaddedTextureScale(const Texture& texture)
{
    const int32_t width = texture.GetDataWidth();
    const int32_t height = texture.GetDataHeight();
    if ((IsGUIPowerOfTwo(width) && IsGUIPowerOfTwo(height)) || texture.GetDimension() != kTexDim2D || texture.IsNPOTUsable() || texture.GetBindingUsage() == 6)
        return Vector2f(1.0f, 1.0f);
    const int32_t mip = texture.HasMipMap() ? std::max(0, Texture::GetMasterTextureLimit()) : 0;
    const int32_t storedWidth = texture.GetGLWidth() >> mip;
    const int32_t storedHeight = texture.GetGLHeight() >> mip;
    return Vector2f(storedWidth > 0 ? float(width >> mip) / float(storedWidth) : 1.0f, storedHeight > 0 ? float(height >> mip) / float(storedHeight) : 1.0f);
}

void SetGUITextureProperties(Material& material, Texture& texture)
{
    const GUIPropertyNames& names = GUIPropertyNamesOnce();
    material.SetTexture(names.mainTex, &texture);
    material.SetFloat(names.manualTex2SRGB, GetActiveColorSpace() == kLinearColorSpace ? 1.0f : 0.0f);
    material.SetTextureScale(names.mainTex, GUIPaddedTextureScale(texture));
    material.SetTextureOffset(names.mainTex, Vector2f(0.0f, 0.0f));
}

void SetGUIRoundedRectProperties(Material& material, const GUIRoundedRectValues& values)
{
    const GUIPropertyNames& names = GUIPropertyNamesOnce();
    material.SetVector(names.rect, values.rect);
    material.SetVector(names.cornerRadiuses, values.cornerRadiuses);
    material.SetVector(names.borderWidths, values.borderWidths);
}

// The grid's vertices: column c of xs with us, row r of ys with vs, vertex 4r + c.
void WriteGUIGrid(GUIVertex* vertices, const float (&xs)[4], const float (&us)[4], const float (&ys)[4], const float (&vs)[4], ColorRGBA32 color)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            vertices[4 * r + c] = GUIVertex{xs[c], ys[r], 0.0f, color, us[c], vs[r]};
}
} // namespace

void SetGUIAlignmentMatrices(const Matrix4x4f& matrix, const Matrix4x4f& inverse)
{
    s_GUIAlignment.matrix = matrix;
    s_GUIAlignment.inverse = inverse;
}

void SetGUIAlignmentScreenSize(float width, float height)
{
    s_GUIAlignment.width = width;
    s_GUIAlignment.height = height;
}

Vector2f AlignPointToPixels(const Vector2f& point, Vector2f* pixel)
{
    const float width = s_GUIAlignment.width;
    const float height = s_GUIAlignment.height;
    if (!(width > 0.0f) || !(height > 0.0f))
    {
        if (pixel != nullptr)
            *pixel = point;
        return point;
    }
    const Matrix4x4f& m = s_GUIAlignment.matrix;
    const float clipX = m.Get(0, 0) * point.x + m.Get(0, 1) * point.y + m.Get(0, 3);
    const float clipY = m.Get(1, 0) * point.x + m.Get(1, 1) * point.y + m.Get(1, 3);
    const float clipZ = m.Get(2, 0) * point.x + m.Get(2, 1) * point.y + m.Get(2, 3);
    const float pixelX = std::floor(width * (clipX + 1.0f) * 0.5f + 0.48f);
    const float pixelY = std::floor(height * (clipY + 1.0f) * 0.5f + 0.48f);
    if (pixel != nullptr)
        *pixel = Vector2f(pixelX, pixelY);
    const float backX = pixelX / width * 2.0f - 1.0f;
    const float backY = pixelY / height * 2.0f - 1.0f;
    const Matrix4x4f& inv = s_GUIAlignment.inverse;
    return Vector2f(inv.Get(0, 0) * backX + inv.Get(0, 1) * backY + inv.Get(0, 2) * clipZ + inv.Get(0, 3),
        inv.Get(1, 0) * backX + inv.Get(1, 1) * backY + inv.Get(1, 2) * clipZ + inv.Get(1, 3));
}

Rectf AlignRectToPixels(const Rectf& rect, Rectf* pixelRect)
{
    Vector2f firstPixel, secondPixel;
    const Vector2f first = AlignPointToPixels(Vector2f(rect.x, rect.y), &firstPixel);
    const Vector2f second = AlignPointToPixels(Vector2f(first.x + rect.width, first.y + rect.height), &secondPixel);
    if (pixelRect != nullptr)
        *pixelRect = Rectf(firstPixel.x, firstPixel.y, secondPixel.x - firstPixel.x, secondPixel.y - firstPixel.y);
    return Rectf(first.x, first.y, second.x - first.x, second.y - first.y);
}

Material* GetGUITextureMaterial()
{
    EnsureGUIMaterials();
    return s_GUITextureMaterial;
}

Material* GetGUIRoundedRectMaterial()
{
    EnsureGUIMaterials();
    return s_GUIRoundedRectMaterial;
}

GUIRoundedRectValues CalculateGUIRoundedRectValues(const Rectf& screenRect, const Vector4f& borderWidths, const Vector4f& cornerRadiuses)
{
    const Rectf snapped = AlignRectToPixels(screenRect);
    const float w = snapped.width;
    const float h = snapped.height;
    GUIRoundedRectValues values;
    values.rect = Vector4f(snapped.x, snapped.y, w > 0.0f ? w : 0.0f, h > 0.0f ? h : 0.0f);
    // NaN radii or widths become 0 (std::max/min keep the first argument on NaN).
    const float radiusLimit = std::max(0.0f, std::min(w * 0.5f, h * 0.5f));
    float radii[4];
    for (int i = 0; i < 4; ++i)
    {
        const float radius = cornerRadiuses.GetPtr()[i];
        radii[i] = std::min(radius > 0.0f ? radius : 0.0f, radiusLimit);
    }
    values.cornerRadiuses = Vector4f(radii[0], radii[1], radii[2], radii[3]);
    const float* b = borderWidths.GetPtr();
    if (b[0] == 0.0f && b[1] == 0.0f && b[2] == 0.0f && b[3] == 0.0f)
    {
        values.borderWidths = Vector4f(w, h, w, h);
        return values;
    }
    const float sides[4] = {w, h, w, h};
    float widths[4];
    for (int i = 0; i < 4; ++i)
    {
        const float limit = std::max(0.0f, sides[i] - radii[i]);
        widths[i] = std::min(b[i] > 0.0f ? b[i] : 0.0f, limit);
    }
    values.borderWidths = Vector4f(widths[0], widths[1], widths[2], widths[3]);
    return values;
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder, int32_t rightBorder, int32_t topBorder,
    int32_t bottomBorder, ColorRGBA32 color, const Vector4f& borderWidths, const Vector4f& cornerRadiuses, Material* material, int32_t pass)
{
    EnsureGUIMaterials();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    GfxDevice* device = GetGfxDevice();
    DynamicVBO* vbo = device != nullptr ? GetDynamicVBO(*device) : nullptr;
    if (vbo == nullptr)
        return;
    const Vector2f texel = texture->GetTexelSize();
    const float textureWidth = float(texture->GetDataWidth());
    const float textureHeight = float(texture->GetDataHeight());
    const Rectf snapped = AlignRectToPixels(screenRect);
    const float x0 = snapped.x, y0 = snapped.y;
    const float x1 = x0 + snapped.width, y1 = y0 + snapped.height;
    const float uMin = texel.x * textureWidth * sourceRect.x;
    const float uMax = texel.x * textureWidth * (sourceRect.x + sourceRect.width);
    const float vMin = texel.y * textureHeight * sourceRect.y;
    const float vMax = texel.y * textureHeight * (sourceRect.y + sourceRect.height);

    const bool sliced = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    const uint32_t vertexCount = sliced ? kGUITextureSlicedVertices : kGUITextureQuadVertices;
    const uint32_t indexCount = sliced ? kGUITextureSlicedIndices : kGUITextureQuadIndices;
    DynamicVBOChunk chunk;
    if (!vbo->GetChunk(sizeof(GUIVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk) || chunk.vertices == nullptr || chunk.indices == nullptr)
        return;
    GUIVertex* vertices = static_cast<GUIVertex*>(chunk.vertices);
    uint16_t* indices = static_cast<uint16_t*>(chunk.indices);
    if (!sliced)
    {
        vertices[0] = GUIVertex{x0, y1, 0.0f, color, uMin, vMin};
        vertices[1] = GUIVertex{x1, y1, 0.0f, color, uMax, vMin};
        vertices[2] = GUIVertex{x0, y0, 0.0f, color, uMin, vMax};
        vertices[3] = GUIVertex{x1, y0, 0.0f, color, uMax, vMax};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::memcpy(indices, quad, sizeof(quad));
    }
    else
    {
        const Vector2f inner0 = AlignPointToPixels(Vector2f(x0 + float(leftBorder), y1 - float(bottomBorder)));
        const Vector2f inner1 = AlignPointToPixels(Vector2f(x1 - float(rightBorder), y0 + float(topBorder)));
        const float xs[4] = {x0, inner0.x, inner1.x, x1};
        const float ys[4] = {y1, inner0.y, inner1.y, y0};
        const float us[4] = {uMin, uMin + float(leftBorder) * texel.x, uMax - float(rightBorder) * texel.x, uMax};
        const float vs[4] = {vMin, vMin + float(bottomBorder) * texel.y, vMax - float(topBorder) * texel.y, vMax};
        WriteGUIGrid(vertices, xs, us, ys, vs, color);
        uint16_t* out = indices;
        for (uint16_t r = 0; r < 3; ++r)
            for (uint16_t c = 0; c < 3; ++c)
            {
                const uint16_t k = uint16_t(4 * r + c);
                const uint16_t cell[6] = {k, uint16_t(k + 4), uint16_t(k + 1), uint16_t(k + 1), uint16_t(k + 4), uint16_t(k + 5)};
                std::memcpy(out, cell, sizeof(cell));
                out += 6;
            }
    }
    vbo->ReleaseChunk(vertexCount, indexCount);

    Material* drawWith = material != nullptr ? material : static_cast<Material*>(s_GUITextureMaterial);
    if (drawWith == nullptr)
    {
        ErrorString("DrawGUITexture: material is null");
        return;
    }
    // Built at first use only: the values below go into the built sheet.
    (void)drawWith->GetProperties();
    SetGUITextureProperties(*drawWith, *texture);
    SetGUIRoundedRectProperties(*drawWith, CalculateGUIRoundedRectValues(screenRect, borderWidths, cornerRadiuses));

    const int32_t passCount = drawWith->GetPassCount();
    if (pass >= passCount)
        ErrorStringMsg("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass, drawWith->GetName(), passCount);
    MeshVertexFormat* format = s_GUIVertexFormat.GetVertexFormat();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (format == nullptr || context == nullptr)
        return;
    for (int32_t i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && pass != i)
            continue;
        const uint32_t channels = drawWith->SetPass(i, *context);
        if (channels == 0xFFFFFFFFu)
            continue;
        vbo->DrawChunk(format->GetVertexDeclaration(*device, channels));
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, color, Vector4f(), Vector4f(), material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder, int32_t topBorder, int32_t bottomBorder,
    ColorRGBA32 color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, color, Vector4f(), Vector4f(), material, pass);
}
