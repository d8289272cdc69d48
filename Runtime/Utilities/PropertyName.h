// A name reduced to a 32-bit id; the text form of a property name is its id in decimal.
#pragma once
#include <cstdint>

struct PropertyName
{
    int32_t id = 0;
};
