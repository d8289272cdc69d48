#include <gtest/gtest.h>
#include "Runtime/ShaderProperties/StereoConstantBufferKeys.h"

namespace
{
// Read by a static initialiser, before start-up.
struct KeysBeforeStartup
{
    uint64_t keys[kStereoConstantBufferCount];
    KeysBeforeStartup()
    {
        for (int32_t i = 0; i < kStereoConstantBufferCount; ++i)
            keys[i] = GetStereoConstantBufferKey(StereoConstantBuffer(i));
    }
};
KeysBeforeStartup s_KeysBeforeStartup;
} // namespace

TEST(StereoConstantBufferKeys, AreZeroBeforeStartup)
{
    for (uint64_t key : s_KeysBeforeStartup.keys)
        EXPECT_EQ(0u, key);
}

TEST(StereoConstantBufferKeys, PairEachNameWithItsSize)
{
    const struct
    {
        StereoConstantBuffer buffer;
        const char* name;
        uint64_t size;
    } rows[] = {
        {kStereoGlobals, "KestuStereoGlobals", 1088},
        {kStereoGlobalsLeftRight, "KestuStereoGlobals_LeftRight", 1088},
        {kStereoEyeIndex, "KestuStereoEyeIndex", 16},
        {kStereoEyeIndexLeft, "KestuEyeIndex_Left", 16},
        {kStereoEyeIndexRight, "KestuEyeIndex_Right", 16},
        {kStereoEyeIndices, "KestuStereoEyeIndices", 32},
        {kStereoEyeIndicesLeftRight, "KestuStereoEyeIndices_LeftRight", 32},
        {kStereoDrawCallInfo, "KestuDrawCallInfo", 16},
    };
    for (const auto& row : rows)
    {
        const FastPropertyName name(row.name);
        ASSERT_GE(name.index, 0) << row.name;
        EXPECT_EQ(uint64_t(uint32_t(name.index)) | row.size << 32, GetStereoConstantBufferKey(row.buffer)) << row.name;
    }
    EXPECT_NE(GetStereoConstantBufferKey(kStereoGlobals), MakeConstantBufferKey(FastPropertyName("KestuStereoGlobals"), 1024))
        << "the right name with another size does not match";
    EXPECT_EQ(GetStereoConstantBufferKey(kStereoGlobals), MakeConstantBufferKey(FastPropertyName("KestuStereoGlobals"), 1088));
    EXPECT_EQ(0u, GetStereoConstantBufferKey(kStereoConstantBufferCount));
}
