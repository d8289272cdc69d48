// The compiled programs of a built shader, as the engine reads them: per shader compiler platform
// the program data (a table of N entries, then one binary sub-program per entry), compressed into
// one LZ4 block per platform, the blocks one after the other in the shader's blob.
//
// Program data, little-endian: the entry count N, N pairs (offset from the data's start, byte
// length), the entries. A binary sub-program: the version 201802150, the GPU program type, four
// words 0, the keywords (count, then each as a padded string), the code (length, bytes, padding),
// the source-map bits, the channel bindings (count, then source and input words), the constant
// buffer blocks (none, or an empty block 0 of loose values and one block per buffer), no structs,
// the resources (textures with their flags word).
//
// A Metal sub-program's code is a Metal program blob: magic 0xf00dcafe, the entry-point name at
// offset 36 (NUL-terminated), version 2, the source's offset after the name, five words 0 (the
// tessellation values and the kernel buffer base), the name, then the source to the blob's end.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Shaders/BinaryProgramData.h"

struct ShaderProgramBlobs;

// The newest layout the engine reads.
constexpr uint32_t kBinarySubProgramVersion = kBinarySubProgramTextureEncodingVersion;

// A value of a constant buffer: type (0 float, 1 int, 2 bool, 3 half, 4 short), rows (of a
// matrix), dimension (of a vector), matrix flag, array size (0: no array), byte offset.
struct BinaryProgramParameter
{
    std::string name;
    uint32_t type = 0;
    uint32_t rows = 1;
    uint32_t dimension = 1;
    uint32_t matrix = 0;
    uint32_t arraySize = 0;
    uint32_t offset = 0;
};

struct BinaryConstantBuffer
{
    std::string name;
    uint32_t size = 0;
    std::vector<BinaryProgramParameter> parameters;
};

// A binding resource: kind (BinarySubProgramResourceKind), index, extra word (a texture's sampler
// index) and, for textures, the flags word (dimension << 1 | multisampled).
struct BinaryResource
{
    std::string name;
    uint32_t kind = 0;
    uint32_t index = 0;
    uint32_t extra = 0;
    uint32_t flags = 0;
};

struct BinarySubProgram
{
    uint32_t programType = 0;
    std::vector<std::string> keywords;
    std::string code;
    uint32_t sourceMap = 0;
    // (mesh channel, vertex input).
    std::vector<std::pair<uint32_t, uint32_t>> bindings;
    std::vector<BinaryConstantBuffer> constantBuffers;
    std::vector<BinaryResource> resources;
};

// What the stage text's entry function reads: the structs it takes as constant buffers
// ("constant T& name [[buffer(n)]]", laid out as Metal lays them out), its textures and their
// samplers ("sampler_<texture>"). False with the problem for a member type it cannot lay out.
bool ReflectMetalStage(const std::string& text, const std::string& entryName, BinarySubProgram& entry, std::string& problem);

// A little-endian word, and a padded string (length, bytes, zeros to a multiple of 4), as the
// program data holds them.
void AppendProgramWord(std::vector<uint8_t>& out, uint32_t value);
void AppendProgramString(std::vector<uint8_t>& out, const std::string& bytes);

// The program data of one platform.
std::vector<uint8_t> WriteBinaryProgramData(const std::vector<BinarySubProgram>& entries);

// A Metal program blob around the source.
std::string WriteMetalProgramBlob(const std::string& entryName, const std::string& source);

// Compresses each platform's program data (LZ4 high compression) into the shader's lists, in the
// order given. False (with the problem) when a block cannot be compressed.
bool PackShaderPlatforms(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& platforms, ShaderProgramBlobs& blobs, std::string& problem);
