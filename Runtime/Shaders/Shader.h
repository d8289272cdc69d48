// Shaders. A Shader asset is its name, its parsed form (SerializedShader: properties,
// sub-shaders, passes, programs) and the compiled programs of every shader compiler platform, one
// LZ4 block per platform. Reading keeps only the running renderer's block, decompressed (the
// program data the sub-programs point into); writing a shader (cloning it) writes no compiled
// programs, and a shader whose parsed form was released writes an empty one. Its run-time form
// is the tree of sub-shaders (each with its passes) of which one is active; so far that records
// the sub-shaders' pass counts and the active index.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Utilities/BasicString.h"

struct SerializedShader;
class Texture;

// A value of the per-material constant buffer: kind 0 vector, 1 several rows, 2 matrix; integer
// for value types 1 and 5; size in values (rows x columns, or array size x columns x 4).
struct PerMaterialLayoutEntry
{
    FastPropertyName name;
    int32_t kind = 0;
    int32_t isInteger = 0;
    int32_t size = 0;
    int32_t offset = 0;
};

// A texture the shader's materials set, in first-seen order over the whole shader.
struct ShaderMaterialTexture
{
    FastPropertyName name;
    int32_t dimension = 0;
};


// The compiled programs as a shader asset stores them: entry i of the four lists belongs to one
// shader compiler platform: its number, the offset of its LZ4 block in compressedBlob, the
// block's length and the length of the decompressed program data.
struct ShaderProgramBlobs
{
    dynamic_array<uint32_t> platforms;
    dynamic_array<uint32_t> offsets;
    dynamic_array<uint32_t> compressedLengths;
    dynamic_array<uint32_t> decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;

    explicit ShaderProgramBlobs(MemLabelId label)
        : platforms(label), offsets(label), compressedLengths(label), decompressedLengths(label), compressedBlob(label)
    {
    }
};

// A texture property the shader's materials cannot replace: the property's name and the texture.
struct ShaderNonModifiableTexture
{
    basic_string first{MemLabelIdentifier::Shader};
    PPtr<Texture> second;

    static constexpr uint64_t kMinimumStoredSize = 16;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.TransferWithTypeString(second, "second", "PPtr<Texture>");
    }
};

class Shader : public NamedObject
{
    REGISTER_CLASS(Shader, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    // Program data above this many bytes is refused when read.
    static constexpr uint32_t kMaxProgramDataSize = 64u << 20;

    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    // The parsed form's name while it exists and is not empty, else the object's name.
    const char* GetName() const override;
    const char* GetShaderName() const;

    // Null once released.
    SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    // Frees the parsed form and the program data (once the run-time shader is built from them).
    void ReleaseParsedForm();
    // The running renderer's decompressed program data; empty when none was read.
    const dynamic_array<uint8_t>& GetProgramData() const { return m_ProgramData; }
    // The bytes of one compiled sub-program of the program data (FindBinaryProgramData).
    bool FindBinaryProgramData(uint32_t blobIndex, const uint8_t*& entry, uint32_t& length) const;
    // The shaders this shader's fallback, borrowed passes and dependencies may name.
    dynamic_array<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    // Ordered by name, one texture per name.
    const dynamic_array<ShaderNonModifiableTexture>& GetNonModifiableTextures() const { return m_NonModifiableTextures; }
    // Adds the texture, or replaces the one of that name.
    void SetNonModifiableTexture(const char* name, PPtr<Texture> texture);
    bool IsBaked() const { return m_ShaderIsBaked; }

    // The run-time form: the shader's own, or the error shader's shared one (null before the
    // error shader exists, and between reading and parsing).
    ShaderLab::RuntimeShader* GetShaderLabShaderFast() const { return m_Shader; }
    ShaderLab::RuntimeShader* GetShaderLabShader() const { return m_Shader; }
    // Takes the run-time form over (the previous one is freed unless it is the shared one).
    void SetShaderLabShader(ShaderLab::RuntimeShader* shader);
    // Its own run-time form, not the error shader's.
    bool IsSupported() const { return m_Shader != GetSharedErrorRuntimeShader(); }
    // The first pass over all sub-shaders in order whose light mode is "SHADOWCASTER" (null when
    // none), with its index within its sub-shader (0 when none).
    ShaderLab::Pass* GetShadowCasterPass(int32_t* passIndex = nullptr) const;
    // For one sub-shader: null when it casts no shadows; else its own shadow-caster pass, or the
    // shader's.
    ShaderLab::Pass* GetShadowCasterPass(int32_t subShaderIndex, int32_t& passIndex) const;
    // Right after the run-time form is built: the layout of the per-material buffer
    // ("KestuPerMaterial"), the material textures, where each variant binds them, the per-draw
    // buffer ("KestuPerDraw") and the lighting textures, and each sub-shader's batching status.
    // False without a run-time form.
    bool ComputePerMaterialLayout();
    // Sorted by name id.
    const dynamic_array<PerMaterialLayoutEntry>& GetPerMaterialLayout() const { return m_PerMaterialLayout; }
    // -1 until a per-material buffer is seen.
    int32_t GetPerMaterialBufferSize() const { return m_PerMaterialBufferSize; }
    int32_t GetMaterialTextureCount() const { return m_MaterialTextureCount; }
    const ShaderMaterialTexture& GetMaterialTexture(int32_t index) const { return m_MaterialTextures[index]; }
    // Some sub-shader qualifies for batched drawing (status 0).
    bool IsPerMaterialLayoutCompatible() const { return m_PerMaterialCompatible; }
    // Set between reading and the parse.
    bool NeedsParsing() const { return m_NeedsParsing; }

    // Reading marks the shader for parsing; the main thread's post-load parses it.
    void PostLoadThreaded() override;
    void PostLoad(int32_t mode) override;
    // Builds the run-time form from the parsed form (the error shader's when nothing is usable),
    // then frees the parsed form and the program data.
    void ParseAndBuild();
    // Resolves the run-time form's active sub-shader.
    void PostParse();
    void CleanupBeforeDestroy() override;

    // The compiled programs this shader writes into a file: a shader made in memory with its
    // programs (the content builder's) carries them; without them every platform list is written
    // empty.
    void SetProgramBlobsToWrite(const ShaderProgramBlobs& blobs);
    // Null when none were given.
    const ShaderProgramBlobs* GetProgramBlobsToWrite() const { return m_ProgramBlobsToWrite; }

    // "m_Name", "m_ParsedForm", the five program lists, "m_Dependencies",
    // "m_NonModifiableTextures", "m_ShaderIsBaked" (padded).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Loads the built-in "Internal-ErrorShader.shader" once and answers it (null, logged by the
    // built-in resources, when it cannot be loaded); its run-time form becomes the shared one
    // every unusable shader uses.
    static Shader* GetDefaultErrorShader();
    // The error shader when it is loaded, without loading it.
    static Shader* GetDefaultErrorShaderIfLoaded();
    // The built-in "Internal-Clear.shader", loaded once.
    static Shader* GetInternalClearShader();
    static ShaderLab::RuntimeShader* GetSharedErrorRuntimeShader();
    // Engine shutdown: frees the shared run-time form and forgets both built-in shaders.
    static void ReleaseDefaultErrorShader();

private:
    template<class TransferFunction>
    void TransferNonModifiableTextures(TransferFunction& transfer);

    SerializedShader* m_ParsedForm;
    dynamic_array<uint8_t> m_ProgramData;
    dynamic_array<PPtr<Shader>> m_Dependencies;
    dynamic_array<ShaderNonModifiableTexture> m_NonModifiableTextures;
    ShaderProgramBlobs* m_ProgramBlobsToWrite;
    bool m_ShaderIsBaked;
    bool m_NeedsParsing;
    ShaderLab::RuntimeShader* m_Shader;
    ShaderMaterialTexture m_MaterialTextures[ShaderLab::kMaxMaterialTextures];
    int32_t m_MaterialTextureCount = 0;
    dynamic_array<PerMaterialLayoutEntry> m_PerMaterialLayout{MemLabelIdentifier::DynamicArray};
    int32_t m_PerMaterialBufferSize = -1;
    bool m_PerMaterialCompatible = false;
};

namespace ShaderLab
{
// The run-time form of a parsed shader (resolved), or null when none of its sub-shaders is usable
// here. Without baking, dependencies is refilled with every shader found by name.
RuntimeShader* BuildRuntimeShader(const SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader& shader);
}

// The global maximum level of detail sub-shaders may have (2147483647 at start).
int32_t GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int32_t lod);

// The shaders the frame's error step switches to the error shader's run-time form, and those
// whose sub-shaders it checks again (a null shader queues instance ID 0).
void QueueShaderForErrorShader(const Shader* shader);
void QueueShaderForRecheck(const Shader* shader);
// "PostLateUpdate/ShaderHandleErrors", also run after every camera's render: works off both
// queues and empties them.
void ShaderHandleErrors();
// Frees both queues' memory (engine shutdown).
void ClearShaderErrorQueues();

// The entry of platforms (not empty) to decompress for the running renderer: 0 on the null
// device (or without one); otherwise the first entry of the renderer's compiler platform
// (GetShaderCompilerPlatform), or 0 after logging "Desired shader compiler platform %u is not
// available in shader blob".
int32_t SelectShaderPlatformIndex(const dynamic_array<uint32_t>& platforms);

// The program data step of reading a shader: decodes the running platform's entry into
// programData, which keeps what it held when the entry is empty or starts past the blob. An
// entry missing from a list, running past the blob or decoding to more than
// Shader::kMaxProgramDataSize logs "Shader '%s': program data entry %u is out of range"; a block
// that does not decode to its length clears programData and logs "Shader '%s': program data
// could not be decompressed" (with the shader's instance ID).
void DecodeShaderProgramData(const ShaderProgramBlobs& blobs, dynamic_array<uint8_t>& programData, const char* shaderName,
    int32_t instanceID);
