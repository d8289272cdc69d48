#include "Runtime/Math/Gradient.h"

Gradient::Gradient()
    : m_ColorTimes()
    , m_AlphaTimes()
    , m_NumColorKeys(2)
    , m_NumAlphaKeys(2)
    , m_Mode(kGradientModeBlend)
{
    m_Keys[0] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_ColorTimes[1] = kGradientTimeOne;
    m_AlphaTimes[1] = kGradientTimeOne;
}

void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = kGradientTimeOne;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = kGradientTimeOne;
}
