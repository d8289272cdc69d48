// Persistently mapped vertex and index buffers the particle geometry jobs write straight into, on
// a threaded recording device whose mappings outlive a frame. A buffer handed out in a frame is
// marked for that frame's parity and mapped again for writing at the frame event after the next
// one; a request the pool cannot serve (another device, every buffer busy or too small) gets an
// empty chunk, the caller takes the frame's transient buffers, and the pool grows at the next
// frame event: larger buffers replace a pool's entries (the old ones deleted an event later),
// more buffers are appended.
//
// Hand-out on the main thread; the frame event on the device's thread; the entry arrays are read
// under a read lock and replaced or grown under the write lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRendererFrameData.h"

class GfxDevice;

namespace ParticleBufferPool
{
// Pools by kind: 1 vertex buffers, 2 index buffers.
constexpr int32_t kVertexKind = 1;
constexpr int32_t kIndexKind = 2;
// A pool never asks for more than this per buffer, nor for more buffers than kMaxCount.
constexpr uint64_t kMaxWantedSize = 0x7FFFFFFFull;
constexpr uint64_t kMaxWantedCount = 8;

// A mapped buffer of at least bytes of the kind, or an empty chunk.
GeometryBufferChunk Acquire(GfxDevice& device, int32_t kind, uint64_t bytes);
// Registered with the device at the first Acquire: phase 0 flips the hand-out parity, phase 1
// retires, replaces, grows and maps the buffers again.
void OnDeviceFrameEvent(GfxDevice& device, int32_t phase);
// One buffer per pool from the graphics buffer pool (32,768 vertex bytes, 8,192 index bytes),
// unmapped until the next frame event.
void Initialize(GfxDevice& device);
// Every mapping ended, every buffer back to the graphics buffer pool, the arrays freed, the frame
// event taken off its device: the pool as a process starts with it. Before the device goes.
void Shutdown();

// The smallest power of 1.5 not below bytes, as an integer (1.5^ceil(ln(bytes) / ln 1.5)).
uint64_t GrownSize(uint64_t bytes);

// What the pool holds, for tests and statistics: pool 0 vertices, 1 indices.
size_t GetEntryCount(int32_t pool);
uint64_t GetWantedSize(int32_t pool);
uint64_t GetWantedCount(int32_t pool);
size_t GetRetiredCount();
bool IsEventRegistered();
} // namespace ParticleBufferPool
