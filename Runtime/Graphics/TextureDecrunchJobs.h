// The jobs that run on a texture load request after its bytes are read and before they are
// uploaded: crunched data unpacked into the block format the device samples (dropping top mips
// for the mip limit), a cubemap's six faces cut down to the mip limit, and CPU-side images
// extracted from the data. Each works only on its own request, on a job worker or inline.
#pragma once
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"

struct AsyncTextureLoadRequest;

// Runs the function at once when the job system has no worker threads, else schedules it into
// the handle.
void RunJobOrInline(JobGroupHandle& handle, JobFunc function, void* userData);

// Unpacks the request's crunched data (one face, or six for a cubemap) without the mips
// CalculateMipSkipForLimit skips for its mip limit (one less when it honours a maximum size
// below the texture's) into a new block (label TempBackgroundJobAlloc) that becomes its data;
// its sizes and mip count follow, and mipsDropped becomes the mips dropped from the data. "DoDeCruncherJob failed." (the request keeps its data as read) when the data cannot be
// unpacked or the request has no mips. A cubemap with a mip limit left goes on with the mip
// limit job. userData: the request.
void DecrunchJob(void* userData);
// Keeps the reduced mip chain of each of a cubemap's six faces (the last bytes of each face) in
// the room after the read data, for the request's mip limit (mipsDropped, then the mips it
// dropped). Faces or room that do not match the sizes (from a damaged file) leave the request as
// it was, with an error.
void CubemapMipLimitJob(void* userData);
// Fills the request's scaled image set (unless the texture is a lightmap of format 6) with
// bilinear conversions of every mip of every slice, and its padded set with unscaled
// conversions whose right columns and top rows repeat the last pixels (block-compressed data:
// the blocks copied). Crunched data is unpacked first ("Decrunching failed." when it cannot be).
void ExtractImagesJob(void* userData);

// Which job a read request runs, by the request (crunched formats, a cubemap with a mip limit,
// a request for CPU images), recorded as its jobKind; 0 when none. Started with RunJobOrInline.
enum TextureLoadJobKind : int32_t
{
    kTextureLoadNoJob = 0,
    kTextureLoadDecrunch = 1,
    kTextureLoadCubemapMipLimit = 2,
    kTextureLoadExtractImages = 3,
};
TextureLoadJobKind ChooseTextureLoadJob(const AsyncTextureLoadRequest& request);
void StartTextureLoadJob(AsyncTextureLoadRequest& request, JobGroupHandle& handle);

// Runs of ExtractImagesJob since the process started.
uint64_t GetExtractImagesJobRunCount();
