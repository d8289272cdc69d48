#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Gradient.h"

MinMaxGradient::MinMaxGradient(MemLabelId label)
    : minColor(1.0f, 1.0f, 1.0f, 1.0f)
    , maxColor(1.0f, 1.0f, 1.0f, 1.0f)
    , m_Label(label)
{
}

MinMaxGradient::~MinMaxGradient()
{
    if (m_MinGradient != nullptr)
        KESTU_DELETE(m_MinGradient, m_Label);
    if (m_MaxGradient != nullptr)
        KESTU_DELETE(m_MaxGradient, m_Label);
}

void MinMaxGradient::SetState(int16_t state)
{
    m_MinMaxState = state;
    if (state == kMinMaxGradientGradient || state == kMinMaxGradientTwoGradients || state == kMinMaxGradientRandomColor)
        GetMaxGradient();
    if (state == kMinMaxGradientTwoGradients)
        GetMinGradient();
}

Gradient& MinMaxGradient::GetMinGradient()
{
    if (m_MinGradient == nullptr)
        m_MinGradient = KESTU_NEW(Gradient, m_Label);
    return *m_MinGradient;
}

Gradient& MinMaxGradient::GetMaxGradient()
{
    if (m_MaxGradient == nullptr)
        m_MaxGradient = KESTU_NEW(Gradient, m_Label);
    return *m_MaxGradient;
}
