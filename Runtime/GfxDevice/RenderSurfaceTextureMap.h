// Which render texture owns a render surface, for code that meets a surface and needs its
// texture. Made at device start-up, destroyed at device shutdown; main thread.
#pragma once

struct RenderSurfaceBase;
class RenderTexture;

namespace RenderSurfaceTextureMap
{
void Create();
void Destroy();
bool Exists();
// Records (or replaces) the owner; nothing without the map.
void Insert(const RenderSurfaceBase* surface, RenderTexture* texture);
void Remove(const RenderSurfaceBase* surface);
// The owner, or null.
RenderTexture* Find(const RenderSurfaceBase* surface);
}
