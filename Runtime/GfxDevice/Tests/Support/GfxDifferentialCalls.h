// Seeded call generators shared by the threaded-device differentials: the same seed gives the
// same calls on a direct device and on a client, so their real-device logs can be compared.
#pragma once
#include <cstdint>
#include <random>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"

namespace gfxtest
{
// The render surfaces of a differential run: three colour and depth pairs of different sizes
// and the back buffer, all made before the seeded calls start.
struct DifferentialSurfaces
{
    explicit DifferentialSurfaces(GfxDevice& device);
    ~DifferentialSurfaces();
    DifferentialSurfaces(const DifferentialSurfaces&) = delete;
    DifferentialSurfaces& operator=(const DifferentialSurfaces&) = delete;

    GfxDevice& device;
    RenderSurfaceHandle color[3];
    RenderSurfaceHandle depth[3];
    RenderSurfaceBase* backColor = nullptr;
    RenderSurfaceBase* backDepth = nullptr;
    // Records the calls allocated, deallocated with the others.
    std::vector<RenderSurfaceBase*> retired;
    // Programs the calls made, destroyed at the end for the same reason.
    std::vector<GpuProgram*> retiredPrograms;
    // Parameter sets of the bound programs, freed once the render thread has run every binding.
    std::vector<GpuProgramParameters*> retiredParameters;
};

// One seeded call of the surface and render-target operations.
void RandomSurfaceCall(GfxDevice& device, DifferentialSurfaces& surfaces, std::mt19937& random);

// One seeded call of the texture, buffer and dynamic vertex buffer operations (the device needs a
// dynamic vertex buffer).
void RandomResourceCall(GfxDevice& device, GfxBuffer* const buffers[2], std::mt19937& random);

// One seeded call of the rows the other generators leave out: texture bindings and programs,
// shader properties, geometry jobs, shared-data releases, surface records and queries, texture
// lifetimes, fences and ownership, pixel reads, native queries, readback polling, proxies,
// asynchronous brackets and work, and render passes. Needs the asynchronous command queue.
void RandomRemainingRowCall(GfxDevice& device, DifferentialSurfaces& surfaces, GfxBuffer* const buffers[2], std::mt19937& random);
}
