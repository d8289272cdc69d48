// Whether a texture's block-compressed data can be sampled by the device as it is, or has to be
// decompressed before the upload.
#pragma once
#include "Runtime/GfxDevice/GraphicsFormat.h"

// True for a compressed texture format (DXT, BC, crunched, PVRTC, ETC, EAC, ASTC: 10-12, 24-34,
// 41-59, 64, 65) whose graphics format (the sRGB column when asked for and not 0, else the
// linear one) the device cannot sample. Every other value, one outside the format table
// included, answers false.
bool IsCompressedFormatUnsupported(TextureFormat format, bool sRGB);
