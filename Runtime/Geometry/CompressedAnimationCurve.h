// A rotation curve in its compressed stored form: key times as hundredths of a second,
// delta-coded; one 32-bit quaternion per key; the tangents in 6-bit floats. Clips that store
// their rotation curves compressed write these records and rebuild the curves on reading.
#pragma once
#include <cstdint>
#include "Runtime/Geometry/PackedBitVector.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/BasicString.h"

struct CompressedAnimationCurve
{
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
    basic_string m_Path;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }

    // Times before 0 are shifted so that the first is 0; they do not come back negative.
    void CompressQuatCurve(const basic_string& path, const AnimationCurveTpl<Quaternionf>& curve);
    struct DecodeReport
    {
        const char* damage = nullptr; // why the record could not be decoded
        uint32_t collapsedKeys = 0;   // keys replaced by a later key of the same time
    };
    // Rebuilds the keys. A damaged record leaves the curve without keys and answers false: bit
    // sizes out of range, data shorter than its items, item counts that do not match the key
    // count, or time deltas whose sum passes 2^32 hundredths. Keys whose times came back equal
    // keep only the later one.
    bool DecompressQuatCurve(basic_string& path, AnimationCurveTpl<Quaternionf>& curve, DecodeReport* report = nullptr) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Align();
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};
