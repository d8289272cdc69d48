// The prepared parameter block: a program's values, textures, buffers and samplers for one draw,
// gathered from property sheets into flat 32-bit words that the back ends walk and the threaded
// client copies. Layout: the global value group, one value group per constant buffer, the
// texture section (count, 16-byte bindings), the buffer section ((position, handle) pairs, then
// 0xFFFFFFFF) and the sampler section (count, 8-byte entries). A value group is, per entry
// written, a header (slot count << 16 | position mod 65536) and its elements, then 0x0000FFFF.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class GpuProgramParameters;
class ShaderPropertySheet;

constexpr uint32_t kPreparedGroupTerminator = 0x0000FFFFu;
constexpr uint32_t kPreparedBufferEnd = 0xFFFFFFFFu;

// Where a value that did not come from the draw's own sheet lies in a block, so that a recorded
// display list can refresh it when it is replayed.
struct ParameterPatch
{
    uint64_t position = 0;
    int32_t name = 0;
    int32_t sourceIndex = 0;
    int32_t textureUnit = 0;
    int32_t samplerIndex = 0;
    uint16_t elementCount = 1;
    uint16_t slotCount = 1;
    // Textures: the sampler expects a multisampled texture.
    uint8_t samplerMultisampled = 0;
};

enum ParameterPatchKind
{
    kParameterPatchFloat = 0,
    kParameterPatchVector,
    kParameterPatchMatrix,
    kParameterPatchTexture,
    kParameterPatchBuffer,
    kParameterPatchKindCount
};

struct ParameterPatchInfo
{
    dynamic_array<ParameterPatch> patches[kParameterPatchKindCount] = {
        dynamic_array<ParameterPatch>(MemLabelIdentifier::GfxDevice), dynamic_array<ParameterPatch>(MemLabelIdentifier::GfxDevice),
        dynamic_array<ParameterPatch>(MemLabelIdentifier::GfxDevice), dynamic_array<ParameterPatch>(MemLabelIdentifier::GfxDevice),
        dynamic_array<ParameterPatch>(MemLabelIdentifier::GfxDevice)};
    // The float, vector and matrix entries count their slots; textures and buffers their patches.
    uint64_t totals[kParameterPatchKindCount] = {};
};

// Appends a block with a value for every parameter: the local sheet, the global sheet, the
// device's built-in values, else a default. The array grows as needed (the program's prepared
// size is reserved first). Positions in patches are offsets in the array plus the base offset.
// The flag, when given, tells whether a texture fell back to a default while patches were
// recorded.
void PrepareGpuProgramParameterValuesWithGlobals(const GpuProgramParameters& params, const ShaderPropertySheet* local,
                                                 const ShaderPropertySheet* global, dynamic_array<uint8_t>& out,
                                                 uint64_t baseOffset, ParameterPatchInfo* patchInfo, bool* usesDefaultTexture);
// Appends a block with the values found in the one sheet; absent values are left out.
void PrepareGpuProgramParameterValues(const GpuProgramParameters& params, const ShaderPropertySheet& sheet,
                                      dynamic_array<uint8_t>& out);

// Hand the block's texture (sampler) section at the cursor to the device; return the cursor after
// the section.
const uint8_t* ApplyTextureBindings(const uint8_t* cursor, GfxDevice& device, ShaderType stage);
const uint8_t* ApplySamplerBindings(const uint8_t* cursor, GfxDevice& device, ShaderType stage);
