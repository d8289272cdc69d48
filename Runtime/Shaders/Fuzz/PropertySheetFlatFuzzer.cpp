// Fuzz target of the flat form of property sheets: random bytes attached as a sheet. A refused
// block must leave the sheet empty; an accepted one is used as the render thread and the device
// use sheets: every property's elements read through its descriptor, every value fetched as a
// program parameter of its kind (textures with their default-name fallback), the sheet hashed,
// written flat again (the same bytes must come out), copied, its textures copied with their
// companions into an owned sheet, then changed in place (which copies the arrays out of the
// block). Nothing may be read or written outside the block, whatever its counts, boundaries,
// descriptors and companion indices say.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile uint8_t s_Sink;

void TouchValues(const ShaderPropertySheet& sheet)
{
    for (int32_t kind = 0; kind < kShaderPropertyKindCount; ++kind)
        for (int32_t i = sheet.GetKindBegin(kind); i < sheet.GetKindBegin(kind + 1); ++i)
        {
            const uint32_t descriptor = sheet.GetDescriptor(i);
            const uint8_t* bytes = sheet.GetValueBytes() + GetShaderPropertyOffset(descriptor);
            const size_t size = size_t(GetShaderPropertyCount(descriptor)) * GetShaderPropertyElementSize(kind);
            for (size_t b = 0; b < size; ++b)
                s_Sink = bytes[b];
        }
}

void FetchEverything(const ShaderPropertySheet& sheet)
{
    for (int32_t kind = 0; kind < kShaderPropertyKindCount; ++kind)
        for (int32_t i = sheet.GetKindBegin(kind); i < sheet.GetKindBegin(kind + 1); ++i)
        {
            const FastPropertyName name = sheet.GetName(i);
            FetchedParamValue fetched;
            switch (kind)
            {
                case kShaderPropertyFloat: fetched = FetchFloatParamValue(&sheet, &sheet, name); break;
                case kShaderPropertyVector: fetched = FetchVectorParamValue(&sheet, &sheet, name); break;
                case kShaderPropertyMatrix: fetched = FetchMatrixParamValue(&sheet, &sheet, name); break;
                case kShaderPropertyBuffer: fetched = FetchBufferParamValue(&sheet, &sheet, name); break;
                default:
                {
                    fetched = FetchTextureParamValue(&sheet, &sheet, name, kTexDim2D, false);
                    GfxTextureBinding binding;
                    SetupTextureBinding(static_cast<const TextureBinding*>(fetched.value), 0, 0, false, binding);
                    s_Sink = uint8_t(binding.texture);
                    break;
                }
            }
            if (fetched.value != nullptr)
                s_Sink = *static_cast<const uint8_t*>(fetched.value);
        }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The stream hands the render thread 4-aligned blocks of exactly their size.
    std::vector<uint32_t> words((size + 3) / 4);
    if (size != 0)
        std::memcpy(words.data(), data, size);
    ShaderPropertySheet sheet;
    if (!sheet.AttachFlat(words.data(), size))
    {
        if (sheet.GetPropertyCount() != 0 || sheet.GetValueByteCount() != 0)
            abort();
        return 0;
    }
    TouchValues(sheet);
    FetchEverything(sheet);
    std::vector<uint8_t> again(sheet.GetFlatSize());
    if (again.size() != size)
        abort();
    sheet.WriteFlat(again.data());
    if (size != 0 && std::memcmp(again.data(), data, size) != 0)
        abort();
    sheet.ComputeHash();

    ShaderPropertySheet copy(MemLabelIdentifier::Shader, sheet);
    ShaderPropertySheet textures;
    for (int32_t i = sheet.GetKindBegin(kShaderPropertyTexture); i < sheet.GetKindBegin(kShaderPropertyBuffer); ++i)
        textures.CopyTexturePropertyFrom(sheet, sheet.GetName(i));
    TouchValues(textures);

    // Changes copy the arrays out first; the block stays as it was.
    const std::vector<uint32_t> before = words;
    if (sheet.GetPropertyCount() != 0)
    {
        sheet.SetFloat(sheet.GetName(0), 1.0f);
        sheet.SetTextureScaleOffset(TexturePropertyName(sheet.GetName(sheet.GetPropertyCount() - 1)), Vector2f(2, 2), Vector2f(0, 0));
    }
    sheet.RemoveTextureID(1);
    TouchValues(sheet);
    if (words != before)
        abort();
    return 0;
}
