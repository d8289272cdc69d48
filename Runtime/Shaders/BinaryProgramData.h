// The compiled sub-programs inside a shader's program data (the running platform's decompressed
// block), little-endian:
//   entry count N, then N pairs (offset from the data's start, byte length), then the entries.
// One entry is one binary sub-program:
//   version (at least 201609010), GPU program type, four words read and ignored, the keywords
//   (count, then padded strings), the code (length, bytes, padding), the source-map bits, the
//   channel bindings (count, then source and target words), the constant-buffer blocks (count,
//   then per block a name, a size, the parameter count and the parameters; block 0 holds the
//   loose parameters), the structs (201703280 and later: count, then per struct a name, index,
//   array size, struct size, member count and members), the binding resources (count, then per
//   resource a name, kind, index and extra word, with a flags word after each texture from
//   201708220 on).
// A padded string is a 32-bit byte length, the bytes and zero padding to a multiple of 4; a
// parameter a padded name and six words: type, row count, dimension, matrix flag, array size,
// index.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

struct SerializedSubProgram;

constexpr uint32_t kBinarySubProgramMinimumVersion = 201609010u;
constexpr uint32_t kBinarySubProgramStructsVersion = 201703280u;
constexpr uint32_t kBinarySubProgramTextureFlagsVersion = 201708220u;
constexpr uint32_t kBinarySubProgramTextureEncodingVersion = 201802150u;

enum BinarySubProgramResourceKind : uint32_t
{
    kBinaryResourceTexture = 0,
    kBinaryResourceConstantBuffer = 1,
    kBinaryResourceBuffer = 2,
    kBinaryResourceRandomWrite = 3,
    kBinaryResourceSampler = 4,
};

// The bytes of entry blobIndex of the program data. False when the data is empty, the index is
// not below the entry count, or the table or the entry does not lie inside the data.
bool FindBinaryProgramData(const dynamic_array<uint8_t>& programData, uint32_t blobIndex, const uint8_t*& entry, uint32_t& length);

// The GPU program type of a binary sub-program; 0 when it is shorter than 8 bytes or its version
// is below 201609010.
int32_t GetBinaryProgramType(const uint8_t* bytes, size_t size);

// A new record (label Shader) read from [bytes, end): program type, keyword set (the keywords
// registered), code, bindings and parameters, blob index -1; null when a field does not fit or
// the version is too old. codeOffset (may be null) receives the code's offset from bytes.
SerializedSubProgram* ReadBinarySubProgram(const uint8_t* bytes, const uint8_t* end, size_t* codeOffset);
