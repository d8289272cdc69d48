// One compiled variant of one shader stage at run time: its parameters, the vertex channels it
// reads and the input slot of each, the keywords it was compiled for, and its code until the GPU
// program exists. The GPU program is made on first use (EnsureGpuProgram), so loading a shader
// compiles nothing. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/Utilities/BasicString.h"

class Shader;
struct SerializedSubProgram;

namespace ShaderLab
{
constexpr int32_t kLightingTextureCount = 7;
constexpr int32_t kMaxMaterialTextures = 64;

// Where a variant binds what batched drawing needs, filled by the shader's per-material layout
// computation: the seven lighting textures (unit | sampler << 16, -1 none; in the order
// kestu_DynamicLightmap, kestu_DynamicDirectionality, kestu_Lightmap, kestu_LightmapInd,
// kestu_ProbeVolumeSH, kestu_SpecCube0, kestu_SpecCube1), the two buffers' bind points and the
// material textures (an index into the shader's table, with the variant's unit and sampler).
struct SubProgramBatchingBindings
{
    struct MaterialTexture
    {
        int32_t index;
        uint16_t unit;
        uint16_t sampler;
    };

    int32_t lightingTextureCount = 0;
    int32_t lightingTextures[kLightingTextureCount] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t perMaterialBindPoint = -1;
    int32_t perDrawBindPoint = -1;
    int32_t materialTextureCount = 0;
    MaterialTexture materialTextures[kMaxMaterialTextures] = {};
};

class SubProgram
{
public:
    // No parameters yet, source map -1, every vertex input -1.
    SubProgram(const char* name, int32_t programType, const ShaderKeywordSet& keywords, GpuProgramNameList* passNames);
    // Destroys the GPU program through the main-thread device.
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Creates the GPU program when there is none; once it exists the code and the name are freed.
    void EnsureGpuProgram();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    GpuProgramParameters& GetParameters() { return *m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return *m_Parameters; }
    // Bit c: the variant reads vertex channel c; -1 until known.
    int32_t GetSourceMap() const { return m_SourceMap; }
    void SetSourceMap(int32_t sourceMap) { m_SourceMap = sourceMap; }
    // The shader input each vertex channel feeds, -1 where none.
    const int32_t* GetVertexInputs() const { return m_VertexInputs; }
    int32_t* GetVertexInputs() { return m_VertexInputs; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    int32_t GetProgramType() const { return m_ProgramType; }
    const dynamic_array<uint8_t>& GetCode() const { return m_Code; }
    dynamic_array<uint8_t>& GetCode() { return m_Code; }
    const basic_string& GetName() const { return m_Name; }
    GpuProgramNameList* GetPassNames() const { return m_PassNames; }
    SubProgramBatchingBindings& GetBatchingBindings() { return m_Batching; }
    const SubProgramBatchingBindings& GetBatchingBindings() const { return m_Batching; }

private:
    GpuProgramParameters* m_Parameters;
    int32_t m_SourceMap;
    GpuProgram* m_GpuProgram;
    int32_t m_VertexInputs[kGpuProgramChannelCount];
    ShaderKeywordSet m_Keywords;
    int32_t m_ProgramType;
    dynamic_array<uint8_t> m_Code;
    basic_string m_Name;
    GpuProgramNameList* m_PassNames;
    SubProgramBatchingBindings m_Batching;
};

// A new sub-program (label Shader) for the record, or null when it does not apply to this device
// (another tier, requirements the device lacks, a program type the renderer does not load, more
// textures or random-write targets than it supports). A record with a blob index is read from the
// shader's program data; a missing entry warns "Failed to find expected binary shader data in
// '%s'." (not on the null device), an unreadable one "Failed to load GpuProgram from binary shader
// data in '%s'.", and the record itself is used. shader may be null ("<unknown shader>").
SubProgram* CreateSubProgram(const SerializedSubProgram& record, GpuProgramNameList* passNames, const Shader* shader);

// Whether the shader code loads sub-programs of the type on the main-thread device.
bool CheckGpuProgramTypeUsable(int32_t programType, const Shader* shader);
} // namespace ShaderLab
