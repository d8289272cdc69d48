// Small functions the AVFoundation loader and playback use around the platform's media
// frameworks.
#pragma once
#include <cstdint>
#include "Kits/CoreMedia/CMTime.h"

class AVAssetTrack;
class NSURL;
class TextureCache;

// The track's first format carries alpha: 32-bit ARGB, 'BGRA', or 'ap4h' with a depth of 32.
bool TrackHasAlpha(AVAssetTrack* track);
// The URL's scheme is "http" or "https" in any letter case.
bool IsHttpURL(NSURL* url);
// t / divisor: the timescale multiplied when that stays a valid time, else t x (1 / divisor).
// Dividing a number by 0 gives the infinity of its sign, or the invalid time for 0 itself;
// other times stay as they are.
CMTime DivideTime(CMTime t, int32_t divisor);
// The texture cache of the graphics interface (label Video, 64-byte aligned): Metal for 16,
// OpenGL ES for 8, 11 and 17; null for any other renderer code.
TextureCache* CreateTextureCache(int32_t renderer);
// A job body: destroys the cache and frees it (label Video); null does nothing.
void DeleteTextureCacheJob(TextureCache* cache);
