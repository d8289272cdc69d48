// Uploads of texture pixels that live in a stream file: the texture fills a request, the
// asynchronous upload manager reads the bytes into its staging ring, the read callback wakes a
// waiting first load, and the upload callback gives the image to the device where it lives.
// Requests and deferred deletion records come from lock-free pools (label GfxDevice).
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/AsyncTextureLoadRequest.h"

class CappedSemaphore;
class Object;
class Texture;

// Signalled once per finished first load (the read of its bytes done, or failed).
CappedSemaphore& GetTextureUploadSemaphore();

// The mip of one image of a description (sides at least 1).
ImageReference GetImageReferenceOfDescription(const AsyncTextureImageDescription& description, int32_t image, int32_t mip);

// The manager's callbacks of a texture request.
JobGroupHandle AsyncTextureReadCallback(bool success, const AsyncUploadCallbackArgs& args);
int32_t AsyncTextureUploadCallback(GfxDevice& device, const AsyncUploadCallbackArgs& args);

// Deletes the device textures once the awaited upload has finished (the texture is gone by
// then); a zero padded ID is left alone.
void QueueTextureDeletionAfterUpload(TextureID textureID, TextureID paddedTextureID, const AsyncUploadFence& awaited);
// The deletion records wait in a lock-free pool (label GfxDevice) filled at start-up, which
// only grows; GetAllocated... counts the pool's records and those in flight.
constexpr int32_t kTextureDeletionRecordPoolSize = 32;
int32_t GetAllocatedTextureDeletionRecordCount();

// Streaming's mip change: mips to drop = mip within 0..mip count; false while the previous
// upload of the texture runs.
bool StartAsyncUploadAtMip(Texture& texture, int32_t mip);

// The asynchronous upload an object still waits for: a texture's fence, a mesh's streamed load;
// for everything else and for null, (null, 0). Registered at start-up as the upload manager's
// pending source, through which scene and asset loads hold a loaded object's integration until its
// upload finished.
AsyncUploadFence GetPendingAsyncUpload(const Object* object);
