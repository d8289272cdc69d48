#include <gtest/gtest.h>
#include "Runtime/Math/Gradient.h"

TEST(Gradient, DefaultIsOpaqueWhite)
{
    const Gradient gradient;
    EXPECT_EQ(2, gradient.m_NumColorKeys);
    EXPECT_EQ(2, gradient.m_NumAlphaKeys);
    EXPECT_EQ(kGradientModeBlend, gradient.m_Mode);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), gradient.m_Keys[0]);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), gradient.m_Keys[1]);
    EXPECT_EQ(0, gradient.m_ColorTimes[0]);
    EXPECT_EQ(65535, gradient.m_ColorTimes[1]);
    EXPECT_EQ(0, gradient.m_AlphaTimes[0]);
    EXPECT_EQ(65535, gradient.m_AlphaTimes[1]);
    for (int i = 2; i < kGradientMaxNumKeys; ++i)
    {
        EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), gradient.m_Keys[i]);
        EXPECT_EQ(0, gradient.m_ColorTimes[i]);
        EXPECT_EQ(0, gradient.m_AlphaTimes[i]);
    }
}

TEST(Gradient, ValidationRepairsTooFewKeys)
{
    // Colour and alpha keys share storage but are repaired separately.
    for (uint8_t count : {uint8_t(0), uint8_t(1)})
    {
        Gradient gradient;
        gradient.m_Keys[0] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
        gradient.m_Keys[1] = ColorRGBAf(0.5f, 0.6f, 0.7f, 0.8f);
        gradient.m_ColorTimes[0] = 100;
        gradient.m_ColorTimes[1] = 200;
        gradient.m_AlphaTimes[0] = 300;
        gradient.m_AlphaTimes[1] = 400;
        gradient.m_NumColorKeys = count;
        gradient.ValidateColorKeys();
        EXPECT_EQ(2, gradient.m_NumColorKeys);
        EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.8f), gradient.m_Keys[1]);
        EXPECT_EQ(0, gradient.m_ColorTimes[0]);
        EXPECT_EQ(65535, gradient.m_ColorTimes[1]);
        EXPECT_EQ(300, gradient.m_AlphaTimes[0]);

        gradient.m_NumAlphaKeys = count;
        gradient.ValidateAlphaKeys();
        EXPECT_EQ(2, gradient.m_NumAlphaKeys);
        EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), gradient.m_Keys[1]);
        EXPECT_EQ(0, gradient.m_AlphaTimes[0]);
        EXPECT_EQ(65535, gradient.m_AlphaTimes[1]);
    }

    // Two or more keys are left as they are.
    Gradient gradient;
    gradient.m_NumColorKeys = 3;
    gradient.m_ColorTimes[0] = 10;
    gradient.m_Keys[1] = ColorRGBAf(0, 0, 0, 0);
    gradient.ValidateColorKeys();
    gradient.ValidateAlphaKeys();
    EXPECT_EQ(3, gradient.m_NumColorKeys);
    EXPECT_EQ(10, gradient.m_ColorTimes[0]);
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), gradient.m_Keys[1]);
}
