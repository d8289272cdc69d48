// A particle colour: one colour, a gradient, a random colour between two colours or between two
// gradients, or a random colour from one gradient. The state says which members are used; the
// gradients are made on first use under the owner's label.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Color.h"

class Gradient;

enum MinMaxGradientState : int16_t
{
    kMinMaxGradientColor = 0, // maxColor
    kMinMaxGradientGradient = 1, // maxGradient
    kMinMaxGradientTwoColors = 2, // minColor, maxColor
    kMinMaxGradientTwoGradients = 3, // minGradient, maxGradient
    kMinMaxGradientRandomColor = 4, // maxGradient
};

class MinMaxGradient
{
public:
    explicit MinMaxGradient(MemLabelId label);
    ~MinMaxGradient();
    MinMaxGradient(const MinMaxGradient&) = delete;
    MinMaxGradient& operator=(const MinMaxGradient&) = delete;

    int16_t GetState() const { return m_MinMaxState; }
    // Makes the gradients the state uses when they are missing.
    void SetState(int16_t state);

    // Made when missing.
    Gradient& GetMinGradient();
    Gradient& GetMaxGradient();
    // Null until made.
    const Gradient* FindMinGradient() const { return m_MinGradient; }
    const Gradient* FindMaxGradient() const { return m_MaxGradient; }

    ColorRGBAf minColor;
    ColorRGBAf maxColor;

private:
    MemLabelId m_Label;
    Gradient* m_MinGradient = nullptr;
    Gradient* m_MaxGradient = nullptr;
    int16_t m_MinMaxState = kMinMaxGradientColor;
};
