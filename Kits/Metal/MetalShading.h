// The software GPU's shader runner: the vertex and fragment functions of a library's source, in
// the part of the Metal shading language the engine's shaders are written in, turned into a
// small register program the rasteriser runs once per vertex and once per fragment.
//
// What it reads: the preprocessor's #define (names and plain values), #ifdef, #ifndef, #if
// (defined(), numbers, !, && and ||), #else, #elif and #endif; structs of numeric members (with
// [[attribute(n)]], [[position]], [[color(n)]], [[user(name)]]); static helper functions; the
// numeric types (float, half, int, uint, short, ushort, char, uchar, bool, their vectors and the
// float and half matrices); constant buffers (constant T& name [[buffer(n)]], members laid out as
// Metal lays them out, arrays of them indexed); texture2d<T> with its sampler (bound or
// constexpr), and the methods sample (with level or bias), read, get_width and get_height;
// [[stage_in]], [[vertex_id]], [[instance_id]] and [[front_facing]] inputs; declarations,
// assignments (to members and swizzles, compound ones too), if, else, for, return,
// discard_fragment; the arithmetic, comparison, logical and conditional operators, swizzles,
// constructors and the common maths functions. Values are computed in 32-bit floats (half too).
// A function that needs anything else is not compiled: Compile names the first thing it did not
// read, and the rasteriser leaves such draws recorded only.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MTLTexture;
class MTLSamplerDescriptor;

namespace kits::metal::shading
{
// How a sampler reads: MTLSamplerMinMagFilter, MTLSamplerMipFilter and MTLSamplerAddressMode
// codes.
struct SamplerSettings
{
    uint32_t minFilter = 0;
    uint32_t magFilter = 0;
    uint32_t mipFilter = 0;
    uint32_t address[3] = {0, 0, 0};
};
SamplerSettings SettingsOf(const MTLSamplerDescriptor& descriptor);

// A value the program reads or writes through its interface: its first register, its component
// count (matrices: columns x 4 registers) and what it stands for.
struct Slot
{
    std::string name;
    int32_t reg = 0;
    int32_t components = 4;
    // [[attribute(n)]] (vertex inputs), [[color(n)]] (fragment outputs), -1 for neither.
    int32_t attribute = -1;
    int32_t color = -1;
    bool position = false;
    bool vertexID = false;
    bool instanceID = false;
    bool frontFacing = false;
};

struct Program;

// A texture as sampling reads it: its slice 0's levels found once (Prepare), so that a texel is
// an address away.
struct SampledTexture
{
    static constexpr uint32_t kMaxLevels = 16;
    struct Level
    {
        const uint8_t* bytes = nullptr;
        uint32_t width = 0, height = 0;
        uint64_t rowBytes = 0;
    };
    const MTLTexture* texture = nullptr;
    uint32_t pixelFormat = 0;
    uint32_t pixelBytes = 0;
    uint32_t levelCount = 0;
    // Slices (array elements, cube faces) and the bytes from one to the next.
    uint32_t sliceCount = 1;
    uint64_t sliceBytes = 0;
    Level levels[kMaxLevels];
    // False (and nothing to sample) for a texture of no pixels or of a format it cannot read.
    bool Prepare(const MTLTexture* from);
};

// What one run reads: the bound buffers' bytes, textures and samplers by index (none: null, or
// a texture without levels).
struct Bindings
{
    static constexpr int32_t kBufferSlots = 31;
    static constexpr int32_t kTextureSlots = 31;
    static constexpr int32_t kSamplerSlots = 16;
    const uint8_t* buffers[kBufferSlots] = {};
    uint64_t bufferSizes[kBufferSlots] = {};
    SampledTexture textures[kTextureSlots];
    const MTLSamplerDescriptor* samplers[kSamplerSlots] = {};
};

// A compiled entry function. Inputs are written into the registers before a run, outputs read
// after it; a fragment function's output without [[color(n)]] is colour 0.
class Function
{
public:
    ~Function();
    const std::vector<Slot>& Inputs() const;
    const std::vector<Slot>& Outputs() const;
    // Whether the function may discard its fragment.
    bool Discards() const;
    int32_t RegisterCount() const;
    // The registers a run starts from (constants filled in). A run writes every register it
    // reads but the inputs and the constants, so one copy serves run after run.
    const std::vector<float>& InitialRegisters() const;
    // Whether samples need the fragment's right and lower neighbours for their level of detail,
    // and which inputs (by index in Inputs) those neighbours need.
    bool NeedsNeighbours() const;
    bool NeighbourReads(size_t input) const;
    // Runs over the registers; false when the fragment was discarded. With the two neighbours'
    // registers (their inputs written), the code that makes sample coordinates runs on them too
    // and samples read at the level of detail their coordinates' steps give; without them, at
    // level 0 (or the level the sample names).
    bool Run(float* registers, const Bindings& bindings, float* right = nullptr, float* below = nullptr) const;
    // The same for count fragments at once (at most kMaxLanes), register g of fragment l at
    // registers[g * lanes + l]; kept says which were not discarded. Code that branches runs one
    // lane at a time: with more it runs nothing and keeps every lane.
    static constexpr int32_t kMaxLanes = 64;
    bool Branches() const;
    void RunLanes(float* registers, int32_t lanes, int32_t count, const Bindings& bindings, float* right, float* below, bool* kept) const;

private:
    friend class Compiler;
    Function();
    std::unique_ptr<Program> m_Program;
};

// Compiles the entry function of the name from the source (the whole library's text), or null
// with the reason.
std::shared_ptr<const Function> Compile(const std::string& source, const std::string& entry, std::string& failure);

// One pixel of an uncompressed format as RGBA floats, and back: sRGB formats decoded and
// encoded, normalised values rounded to the nearest step; false for formats it does not know.
bool DecodePixel(uint32_t pixelFormat, const uint8_t* bytes, std::array<float, 4>& rgba);
bool EncodePixel(uint32_t pixelFormat, const std::array<float, 4>& rgba, uint8_t* bytes);

// Samples slice 0 at (u, v) as the settings say, at the level of detail given (the mip filter
// picks or blends levels; at 0 or below the magnification filter reads level 0). Texels read
// as Metal reads their formats (A8 as (0, 0, 0, a), R as (r, 0, 0, 1), sRGB decoded).
std::array<float, 4> SampleTexture(const SampledTexture& texture, const SamplerSettings& settings, float u, float v, float lod, uint32_t slice = 0);
// The cube face (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z) a direction points at and the (u, v) it
// meets there; OnFace gives the (u, v) of a direction projected onto a given face.
void CubeCoordinates(float x, float y, float z, uint32_t& face, float& u, float& v);
void CubeCoordinatesOnFace(float x, float y, float z, uint32_t face, float& u, float& v);
} // namespace kits::metal::shading
