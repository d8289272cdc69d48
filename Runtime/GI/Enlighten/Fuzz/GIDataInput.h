// The input form of the GI data fuzz target: byte 0 chooses what the rest is read as.
//   0 "iws", 1 "vis", 2 "rsc", 3 "rgb", 4 "ecm", 5 "caw", 6 "rpc", 7 "pos": one GI data file
//   8: a system's "iws", "rsc" and "caw" files, each after its u32 byte count, whose run-time
//      buffers are then made and initialised from zeroed textures
#pragma once
#include <cstdint>

namespace gidatafuzz
{
constexpr uint8_t kKindCount = 9;
constexpr uint8_t kSystemBundle = 8;
} // namespace gidatafuzz
