// Degrees at the script, file and settings side; radians inside the maths.
#pragma once

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
