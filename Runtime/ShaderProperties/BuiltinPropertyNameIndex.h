// The fixed name tables of the built-in shader properties, whose values the device keeps in its
// block of built-in values (121 vectors, 21 matrices, 25 texture environments, in the tables'
// orders), and of the six per-draw matrices GPU programs bind into fixed slots. A name, one of
// its older aliases or an array's name resolves to its index; property names interned as
// FastPropertyName take tagged ids from it (0x40000000, 0x80000000 or 0xC0000000 OR the index).
// Built once, read-only afterwards, read from any thread.
#pragma once
#include <cstdint>
#include "Runtime/ShaderProperties/FastPropertyName.h"

constexpr int32_t kBuiltinPerDrawMatrixCount = 6;
constexpr int32_t kBuiltinVectorCount = 121;
constexpr int32_t kBuiltinMatrixCount = 21;
constexpr int32_t kBuiltinTextureCount = 25;

class BuiltinPropertyNameIndex
{
public:
    // Builds the four sorted tables unless they exist (the property-name registry's start-up;
    // a lookup before it builds them too). Any thread.
    static void Create();
    // Frees the tables (the registry's shutdown).
    static void Destroy();
    static bool Exists();

    // True, with the index when it is not null, for a name, alias or array name of the table.
    static bool FindPerDrawMatrix(const char* name, int32_t* index);
    static bool FindVector(const char* name, int32_t* index);
    static bool FindMatrix(const char* name, int32_t* index);
    static bool FindTexture(const char* name, int32_t* index);
};

// The name of an index in index order; "<noninit>" for an index (taken as unsigned) beyond the
// table.
const char* GetBuiltinPerDrawMatrixName(int32_t index);
const char* GetBuiltinVectorName(int32_t index);
const char* GetBuiltinMatrixName(int32_t index);
const char* GetBuiltinTextureName(int32_t index);
// Elements of the built-in array that starts at the index (1 for a parameter that is not an
// array, and for an index outside the table).
uint16_t GetBuiltinVectorParamArraySize(int32_t index);
uint16_t GetBuiltinMatrixParamArraySize(int32_t index);

// One built-in per-instance property of instanced drawing: its name, the name of its
// per-instance array in the instancing constant buffer, its packed size (low byte the floats per
// instance, high byte 1 on the rows that read per-instance probe and sprite data), how many rows
// from this one form a group (0 inside a group) and its element type's name.
struct BuiltinInstancedProperty
{
    FastPropertyName propertyName;
    FastPropertyName arrayName;
    uint16_t packedSize;
    uint8_t groupCount;
    const char* typeName;
};
constexpr int32_t kBuiltinInstancedPropertyCount = 16;
// The sixteen rows in row order; their names are interned on the first call.
const BuiltinInstancedProperty* GetBuiltinInstancedProperties();
