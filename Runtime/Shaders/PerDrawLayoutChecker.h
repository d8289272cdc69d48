// Whether the programs of one sub-shader lay out the built-in per-draw values alike: in the
// "KestuPerDraw" constant buffer, as whole groups of 16-byte registers in a fixed order, so that
// draws can share prepared per-object data. The checker collects the registers the programs
// place, keeps the first problem as a status with the offending name, and yields each group's
// byte offset.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

constexpr int32_t kPerDrawGroupCount = 9;
constexpr int32_t kPerDrawRegisterCount = 64;

// Statuses of a sub-shader's batching check (the per-material computation adds 8 to 11, 13, 14).
enum PerDrawLayoutStatus : int32_t
{
    kPerDrawCompatible = 0,
    kPerDrawNotEvaluated = 1,
    kPerDrawNotFloat = 2,
    kPerDrawWrongShape = 3,
    kPerDrawMisaligned = 4,
    kPerDrawOutOfBuffer = 5,
    kPerDrawRegisterClash = 6,
    kPerDrawBufferSizesDiffer = 7,
    kPerDrawBuiltinOutsideBuffer = 8,
    kPerMaterialPropertyInOtherBuffer = 9,
    kPerMaterialPropertyOutsideBuffers = 10,
    kLightingTexturesInSeveralStages = 11,
    kPerDrawUnsupportedType = 12,
    kPerMaterialUnsupportedType = 13,
    kPerMaterialBufferSizesDiffer = 14,
};

// What a sub-shader keeps of the check.
struct PerDrawLayout
{
    uint32_t foundGroups = 0;
    int32_t bufferSize = -1;
    int32_t groupOffsets[kPerDrawGroupCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t status = kPerDrawNotEvaluated;
};

// No groups, size -1, every offset -1 (the caller sets the status).
void ResetPerDrawLayout(PerDrawLayout& layout);

// The text names a member of a built-in per-draw group, whatever its case.
bool IsBuiltinPerDrawName(const char* name);

class PerDrawLayoutChecker
{
public:
    PerDrawLayoutChecker() { Reset(); }

    void Reset();
    // The first size is kept; a different one later sets status 7 with no name, whatever the
    // status was.
    void SetBufferSize(int32_t size);
    // A value of the per-draw buffer: built-in members place their registers; others are allowed.
    // Nothing once a status is set.
    void AddParameter(const char* name, int32_t offset, int32_t valueType, int32_t rows, int32_t columns);
    // Each group's byte offset (-1 when absent); false when the placed registers do not form whole
    // groups.
    bool ComputeGroupOffsets(int32_t (&offsets)[kPerDrawGroupCount]) const;

    // The per-material computation writes its own reasons here too (one reason per sub-shader).
    void SetStatus(int32_t status, const char* name);
    int32_t GetStatus() const { return m_Status; }
    const basic_string& GetOffendingName() const { return m_OffendingName; }
    uint32_t GetFoundGroups() const { return m_FoundGroups; }
    int32_t GetBufferSize() const { return m_BufferSize; }

private:
    struct Register
    {
        int32_t group;
        int32_t member;
        int32_t offset;
    };

    uint32_t m_FoundGroups;
    int32_t m_Status;
    basic_string m_OffendingName{MemLabelIdentifier::Shader};
    int32_t m_BufferSize;
    Register m_Registers[kPerDrawRegisterCount];
};
