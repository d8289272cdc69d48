#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"

TEST(ShellEngineInterface, ListRenderingAPIs)
{
    struct Case
    {
        std::vector<int32_t> build;
        int capacity;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {{16, 11, 8}, 3, {4, 3, 2}},
        {{16, 11, 8}, 2, {4, 3}},
        {{}, 3, {2}},
        {{5, 7}, 3, {2}},
        {{5, 11, 16}, 3, {3, 4}},
        {{5, 7, 16}, 2, {2}}, // only the first entries are walked
    };
    for (const Case& c : cases)
    {
        int32_t out[3] = {-1, -1, -1};
        const int count = MapRenderingAPIs(c.build.data(), c.build.size(), c.capacity, out);
        EXPECT_EQ(c.expected, std::vector<int32_t>(out, out + count));
    }
    // Without build settings: the one fallback.
    int32_t out[3] = {};
    ASSERT_EQ(1, KestuListRenderingAPIs(3, out));
    EXPECT_EQ(2, out[0]);
}

TEST(ShellEngineInterface, ScreenScale)
{
    struct Case
    {
        int32_t mode, density;
        float factor, dpi, nativeScale, expected;
    };
    const Case cases[] = {
        {1, 300, 1.0f, 458.0f, 3.0f, 300.0f / 458.0f * 3.0f},
        {1, 300, 0.5f, 458.0f, 3.0f, 150.0f / 458.0f * 3.0f},
        {0, 300, 1.0f, 458.0f, 3.0f, -1.0f},
        {1, 0, 1.0f, 458.0f, 3.0f, -1.0f},
        {1, 458, 1.0f, 458.0f, 3.0f, -1.0f}, // no denser than the target
        {1, 500, 1.0f, 458.0f, 3.0f, -1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, ComputeScreenScale(c.mode, c.density, c.factor, c.dpi, c.nativeScale)) << c.mode << " " << c.density << " " << c.factor;
    EXPECT_EQ(-1.0f, KestuComputeScreenScale(nullptr));
}

TEST(ShellEngineInterface, PlatformQueriesWithoutPlayerSettings)
{
    EXPECT_EQ(0, KestuGetAccelerometerFrequency());
    EXPECT_FALSE(KestuUsesCustomBackgroundBehavior());
    EXPECT_TRUE(KestuUsesOSAutorotation());
    EXPECT_EQ(0, KestuKeyCodeFromName(""));
    EXPECT_EQ(0, KestuKeyCodeFromName("no such key"));
    EXPECT_EQ(32, KestuKeyCodeFromName("space"));
    int32_t display = -1;
    float x = 5.0f, y = 5.0f;
    EXPECT_EQ(0, KestuDisplayManager_RelativeMouseAt(100.0f, 200.0f, &display, &x, &y));
    EXPECT_EQ(0, display);
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(0.0f, y);
}

TEST(ShellEngineInterface, FoundationHelpers)
{
    EXPECT_EQ("", std::string(KestuStringFromNSString(nullptr).c_str()));
    kits::Ref<NSString> text = NSString::stringWithUTF8String("Grüße");
    EXPECT_EQ("Grüße", std::string(KestuStringFromNSString(text.get()).c_str()));

    kits::Ref<NSMutableDictionary> dictionary = KestuNewMutableDictionary();
    ASSERT_TRUE(dictionary);
    KestuDictionarySetString(dictionary.get(), "level", "level0");
    KestuDictionarySetString(dictionary.get(), "level", "level1");
    KestuDictionarySetString(nullptr, "ignored", "value");
    ASSERT_EQ(1u, dictionary->entries().size());
    const NSString* value = kits::Cast<NSString>(dictionary->objectForKey(std::string("level")));
    ASSERT_NE(nullptr, value);
    EXPECT_EQ("level1", value->utf8());

    // The device texts come from the shell, the same copy every time.
    EXPECT_STREQ("iOS", KestuGetSystemName());
    EXPECT_EQ(KestuGetSystemVersion(), KestuGetSystemVersion());
}
