// 64-bit hash of short keys (CityHash64, version 1.1). Results must match the published
// algorithm bit for bit.
#pragma once
#include <cstddef>
#include <cstdint>

uint64_t CityHash64(const void* data, size_t length);
