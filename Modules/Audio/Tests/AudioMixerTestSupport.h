// The hand-laid mixer constant the mixer suites share, and its reading.
#pragma once
#include <cstring>
#include <vector>
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/CRC32.h"

namespace mixertest
{
using audiomixer::kNoIndex;
inline void Put32(transfertest::Bytes& bytes, uint32_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

inline void PutFloat(transfertest::Bytes& bytes, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put32(bytes, bits);
}

inline void PutGUID(transfertest::Bytes& bytes, uint32_t seed)
{
    for (uint32_t w = 0; w < 4; ++w)
        Put32(bytes, seed * 16 + w);
}

inline void PutText(transfertest::Bytes& bytes, const char* text, size_t size)
{
    Put32(bytes, uint32_t(size));
    bytes.insert(bytes.end(), text, text + size);
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

// Groups Master (0) > Music (1, muted) and SFX (2, soloed); effects: the master's fader, a send
// on Music into a receive on SFX, and a kit lowpass (type 3) after the receive. Nine parameters:
// volumes 0-2, pitches 3-5, send level 6, lowpass cutoff 7, lowpass wet 8. Snapshot 0 holds p - 10
// for parameter p (pitches 1) and lists curve 5 for parameter 1; snapshot "Quiet" holds -80.
inline transfertest::Bytes HandLaidConstant()
{
    transfertest::Bytes b;
    Put32(b, 3);
    const uint32_t groups[3][3] = {{0xFFFFFFFFu, 0, 3}, {0, 1, 4}, {0, 2, 5}};
    const uint8_t flags[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
    for (int g = 0; g < 3; ++g)
    {
        for (uint32_t word : groups[g])
            Put32(b, word);
        b.insert(b.end(), flags[g], flags[g] + 3);
        b.push_back(0);
    }
    Put32(b, 3);
    for (uint32_t g = 0; g < 3; ++g)
        PutGUID(b, 1 + g);
    Put32(b, 4);
    struct Effect
    {
        int32_t type;
        uint32_t group, send, wet, prev;
        uint8_t bypass;
        std::vector<uint32_t> parameters;
    };
    const Effect effects[4] = {{-2, 0, kNoIndex, kNoIndex, kNoIndex, 0, {}}, {-3, 1, 2, 6, kNoIndex, 0, {}},
        {-4, 2, kNoIndex, kNoIndex, kNoIndex, 0, {}}, {3, 2, kNoIndex, 8, 2, 1, {7}}};
    for (const Effect& e : effects)
    {
        Put32(b, uint32_t(e.type));
        Put32(b, e.group);
        Put32(b, e.send);
        Put32(b, e.wet);
        Put32(b, e.prev);
        b.push_back(e.bypass);
        b.insert(b.end(), 3, 0);
        Put32(b, uint32_t(e.parameters.size()));
        for (uint32_t p : e.parameters)
            Put32(b, p);
    }
    Put32(b, 4);
    for (uint32_t e = 0; e < 4; ++e)
        PutGUID(b, 10 + e);
    Put32(b, 1); // numSideChainBuffers
    Put32(b, 2);
    Put32(b, CRC32OfText("Snapshot"));
    Put32(b, 9);
    for (int p = 0; p < 9; ++p)
        PutFloat(b, p >= 3 && p <= 5 ? 1.0f : float(p) - 10.0f);
    Put32(b, 1);
    Put32(b, 5);
    Put32(b, 1);
    Put32(b, 1);
    Put32(b, CRC32OfText("Quiet"));
    Put32(b, 9);
    for (int p = 0; p < 9; ++p)
        PutFloat(b, p >= 3 && p <= 5 ? 1.0f : -80.0f);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 2);
    PutGUID(b, 20);
    PutGUID(b, 21);
    PutText(b, "Master\0Music\0SFX", 17);
    PutText(b, "Snapshot\0Quiet", 15);
    PutText(b, "", 0);
    Put32(b, 2);
    Put32(b, CRC32OfText("MusicVolume"));
    Put32(b, CRC32OfText("SFXVolume"));
    Put32(b, 2);
    Put32(b, 1);
    Put32(b, 2);
    return b;
}
} // namespace mixertest
