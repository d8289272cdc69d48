// Writes the seed corpus of the property sheet flat form fuzz target: the flat forms the engine
// writes of an empty sheet, of a sheet with every kind (a texture with its companions, a colour,
// an array), and of a dynamic sheet after its pending vectors were committed.
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Shaders/DynamicPropertySheet.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
bool WriteSeed(const std::string& path, ShaderPropertySheet& sheet)
{
    sheet.ComputeHash();
    std::vector<uint8_t> bytes(sheet.GetFlatSize());
    sheet.WriteFlat(bytes.data());
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <property sheet flat corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTarget();
    const std::string folder = argv[1];

    ShaderPropertySheet empty;
    bool ok = WriteSeed(folder + "/empty", empty);

    ShaderPropertySheet every;
    every.SetFloat(FastPropertyName("_Cutoff"), 0.5f);
    every.SetVector(FastPropertyName("_Color"), Vector4f(1, 0.5f, 0.25f, 1), kShaderPropertyFlagColor);
    every.SetMatrix(FastPropertyName("_Rotation"), Matrix4x4f::identity);
    const float weights[3] = {0.25f, 0.5f, 0.25f};
    every.SetArrayProperty(FastPropertyName("_Weights"), kShaderPropertyFloat, weights, 3);
    every.SetTextureWithTexelSize(TexturePropertyName(FastPropertyName("_MainTex")), 3, 64, 32, 1.0f / 64, 1.0f / 32);
    every.SetTextureScaleOffset(TexturePropertyName(FastPropertyName("_MainTex")), Vector2f(2, 2), Vector2f(0.5f, 0));
    every.SetTextureWithID(FastPropertyName("_Mask"), 4, kTexDimCUBE);
    every.SetBuffer(FastPropertyName("_Points"), 7);
    ok = ok && WriteSeed(folder + "/every_kind", every);

    DynamicPropertySheet dynamic;
    dynamic.SetFloat(FastPropertyName("_Cutoff"), 0.5f);
    dynamic.SetMatrix(FastPropertyName("_Rotation"), Matrix4x4f::identity);
    dynamic.SetVectorDeferred(FastPropertyName("_RendererColor"), Vector4f(1, 1, 1, 1));
    dynamic.SetVectorDeferred(FastPropertyName("_Flip"), Vector4f(1, -1, 1, 1));
    dynamic.CommitPending();
    ok = ok && WriteSeed(folder + "/dynamic", dynamic);
    return ok ? 0 : 1;
}
