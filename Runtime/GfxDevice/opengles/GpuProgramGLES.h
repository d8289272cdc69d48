// The OpenGL ES program: one GLSL text holding every stage in "#ifdef VERTEX" ... blocks, split,
// patched for the running context, linked with attribute locations bound by name, its uniforms
// reflected into the engine's parameter description. One linked GL program per instancing array
// size; values reach the GL program through a uniform cache that uploads only what changed.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Utilities/BasicString.h"

class UniformBufferListGLES;

// The stages in the order the program keeps them.
enum GlslStageGLES : int32_t
{
    kGlslVertexGLES = 0,
    kGlslFragmentGLES,
    kGlslGeometryGLES,
    kGlslHullGLES,
    kGlslDomainGLES,
    kGlslStageCountGLES,
};

// The cross-compiler's names the program text carries.
constexpr const char* kGlslInstancingSizeName = "KESTU_RUNTIME_INSTANCING_ARRAY_SIZE";
constexpr size_t kGlslInstancingSizeLength = 35;
constexpr const char* kGlslClipDistanceMarker = "kxlate_ClipDistances_";
constexpr const char* kGlslMatrixPrefix = "kxlate_mtx";
constexpr const char* kGlslShadowComparePrefix = "kxlate_zcmp";

// One value the uniform cache keeps: where it goes in each variant (by parameter position), its
// place in the value store and the apply stamp of its last change (0: never written).
struct GlslUniformRecordGLES
{
    uint32_t offset = 0;
    uint32_t floats = 0;
    uint32_t stamp = 0;
    int32_t arraySize = 0;
    uint8_t baseType = 0;
    uint8_t rows = 1;
    uint8_t columns = 1;
    uint8_t vectorized = 0;
    // A per-draw built-in matrix: the device sends it before draws, the cache never does.
    uint8_t perDraw = 0;
};

// What reflection keeps for building further variants: the uniform index of every value
// parameter (in the sorted parameter order), of the six built-in matrices (-1 absent) and of the
// samplers in unit order.
struct GlslInstancingRecordGLES
{
    dynamic_array<int32_t> values{MemLabelIdentifier::GfxDevice};
    int32_t builtins[6] = {-1, -1, -1, -1, -1, -1};
    dynamic_array<int32_t> samplers{MemLabelIdentifier::GfxDevice};
};

struct GlslProgramVariant
{
    int32_t instancingSize = 0;
    uint32_t program = 0;
    // The device's program-change counter at the last flush (1: nothing flushed yet).
    uint32_t flushStamp = 1;
    // Per value parameter (sorted order): the location in this program, -1 none.
    dynamic_array<int32_t> locations{MemLabelIdentifier::GfxDevice};
    int32_t builtinLocations[6] = {-1, -1, -1, -1, -1, -1};
    // What this program holds of the uniform cache (its floats, and per record whether they were
    // sent): a value set and set back between two draws is not sent again.
    dynamic_array<float> sentValues{MemLabelIdentifier::GfxDevice};
    dynamic_array<uint8_t> sentRecords{MemLabelIdentifier::GfxDevice};
};

class GlslGpuProgramGLES : public GpuProgram
{
public:
    // The factory's entry for OpenGL program types: splits, patches, compiles and links the text
    // and reflects the program into the output's parameters. The program comes back unsupported
    // when the text is empty or the build fails (with the console note), or when it reads more
    // textures than the device has units.
    static GlslGpuProgramGLES* Create(const uint8_t* blob, size_t blobSize, CreateGpuProgramOutput& output);

    GlslGpuProgramGLES(const uint8_t* blob, size_t blobSize);
    // Every variant's GL program is deleted.
    ~GlslGpuProgramGLES() override;

    const basic_string& GetSource() const { return m_Source; }
    bool HasStage(GlslStageGLES stage) const { return m_HasStage[stage]; }
    int32_t GetGeometryInputTopology() const { return m_GeometryInputTopology; }
    uint32_t GetClipDistanceMask() const { return m_ClipDistanceMask; }
    size_t GetVariantCount() const { return m_Variants.size(); }
    const GlslProgramVariant* GetCurrentVariant() const { return m_Variants.empty() ? nullptr : &m_Variants[m_Current]; }
    // The stage's source as compiled (common text, stage text, patched instancing size).
    const basic_string& GetStageSource(GlslStageGLES stage) const { return m_StageSources[stage]; }

    // Makes the variant of the instancing array size current, building it when missing; true
    // when the current variant changed.
    bool SelectInstancingVariant(int32_t count);
    // Before a draw: the variant of the size, made current through the device state when it
    // changed, and every cached value changed since that variant's last flush uploaded.
    void PrepareForDraw(uint32_t applyStamp, int32_t instancingSize);
    // Global values into the uniform cache, each constant buffer's values into the list's entry
    // of its name and size (bound to its index when updateBindings), then the buffer parameters.
    // Returns the cursor after the prepared block's value groups.
    const uint8_t* ApplyValues(uint32_t applyStamp, const GpuProgramParameters& parameters, const uint8_t* values, UniformBufferListGLES& buffers, bool updateBindings);
    // The pass bound the program: it is made current again before the next draw.
    void MarkNeedsApply() { m_NeedsApply = true; }
    // Labels every variant's GL program (where the caps have debug labels).
    void SetDebugName(const char* name);

    // The value store of the uniform cache, a record per value parameter (sorted order).
    const dynamic_array<GlslUniformRecordGLES>& GetUniformRecords() const { return m_Uniforms; }
    const float* GetUniformValues() const { return m_UniformValues.data(); }
    // Writes count floats (ints converted for int parameters) into the record; the stamp moves
    // only when they differ from the stored ones (always for 17 floats and more).
    void WriteUniform(uint32_t record, const float* values, uint32_t count, uint32_t applyStamp);

private:
    bool BuildFirstVariant(CreateGpuProgramOutput& output);
    void BuildUniformCache(const GpuProgramParameters& parameters);
    void FlushUniforms(GlslProgramVariant& variant);
    void MakeCurrent(const GlslProgramVariant& variant);

    basic_string m_Source;
    basic_string m_StageSources[kGlslStageCountGLES];
    // The unpatched sources and the instancing-size offsets, kept only when the text uses it.
    basic_string m_StoredSources[kGlslStageCountGLES];
    dynamic_array<uint32_t> m_InstancingOffsets[kGlslStageCountGLES];
    bool m_UsesInstancingSize = false;
    dynamic_array<GlslProgramVariant> m_Variants{MemLabelIdentifier::GfxDevice};
    uint32_t m_Current = 0;
    bool m_NeedsApply = true;
    bool m_HasStage[kGlslStageCountGLES] = {};
    int32_t m_GeometryInputTopology = -1;
    int32_t m_PatchVertices = 0;
    uint32_t m_ClipDistanceMask = 0;
    basic_string m_DebugName;
    GlslInstancingRecordGLES m_InstancingRecord;
    dynamic_array<GlslUniformRecordGLES> m_Uniforms{MemLabelIdentifier::GfxDevice};
    dynamic_array<float> m_UniformValues{MemLabelIdentifier::GfxDevice};
};

// One compile-and-link run's result.
enum GlslBuildResultGLES : int32_t
{
    kGlslBuildOK = 0,
    kGlslBuildCompileFailed,
    kGlslBuildLinkFailed,
    kGlslBuildUnsupportedStage,
};

// Compiles the stage sources and links them, binding attribute locations by the name table
// (the channel mask read by the vertex stage comes back); a link failure is retried once with
// the fragment precision patch when the caps lack high fragment precision. The GL program, or 0.
uint32_t CompileAndLinkGlslProgram(const basic_string sources[kGlslStageCountGLES], uint32_t& channelMask, GlslBuildResultGLES* result = nullptr);
// The "#version" patch to the context's major and minor version ("100" stays).
void PatchGlslVersion(basic_string& source, int32_t major, int32_t minor);
// Floats of int, bool and unsigned parameters become the integers' bits (truncated; NaN 0,
// out-of-range values clamped), in place.
void ConvertGlslValuesToIntegers(void* values, uint32_t count);
// The value written over each instancing-size name: the decimal size padded to 35 characters.
basic_string FormatGlslInstancingSize(int32_t size);

// Fills the parameters from the linked program (blocks, uniforms, samplers with units handed
// out, images, storage buffers); with a record, keeps the uniform indices further variants need.
// Ends with MakeReady.
void ReflectGLSLProgramParameters(uint32_t program, GpuProgramParameters& parameters, GpuProgramNameList* names, GlslInstancingRecordGLES* record);
// The locations of a new variant's program, from the uniform names of the first program.
void ResolveGlslVariantLocations(uint32_t program, uint32_t firstProgram, const GlslInstancingRecordGLES& record, GlslProgramVariant& variant);
