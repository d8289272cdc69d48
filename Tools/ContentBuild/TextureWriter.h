// 2D textures drawn from a description: an asset {"name", "class": "Texture2D", "texture": {...}}
// whose pixels the builder makes and stores in the texture itself (its "image data"). "texture"
// holds:
//   "width", "height"  1 to 16384 each
//   "format"           "RGBA32" (the default), "ARGB32", "RGB24" or "Alpha8"
//   "mipmaps"          false by default; true stores the full chain, each level built from the one
//                      above it
//   "readable"         true by default; a texture that is not readable gives its pixels to the
//                      device when it loads and keeps no copy scripts could read
//   "checker"          the cell side in pixels (1 by default): pixel (x, y) takes colour
//                      (x / cell + y / cell) mod (number of colours), rows from the bottom
//   "colors"           one or two colours, each [r, g, b, a] of whole numbers 0 to 255
// or, for a picture drawn elsewhere, "png" (a PNG file, relative to the description's folder,
// whose size the texture takes) with "format" ("RGBA32" or "ARGB32"), "mipmaps" and "readable";
// or, for block-compressed data laid out by hand, "blocks" (level 0's bytes as pairs of
// hexadecimal digits, spaces allowed, exactly as many as the size takes) with "width",
// "height", "readable" and "format": "PVRTC_RGB_2BPP", "PVRTC_RGBA_2BPP", "PVRTC_RGB_4BPP",
// "PVRTC_RGBA_4BPP", "ETC_RGB", "ETC2_RGB", "ETC2_RGBA_Punchthrough", "ETC2_RGBA", "EAC_R" or
// "EAC_RG". A device that cannot sample the format gets the pixels decoded when it loads.
// "crunched": true (with "ETC_RGB" or "ETC2_RGBA") stores the blocks in a Crunch container, which
// the player unpacks before the upload. "streamed": true (pixel textures) puts the pixels into
// the stream file beside the assets ("sharedassets0.resS") instead of the stored texture; the
// player reads them in the background and a readable texture keeps them as its CPU copy.
#pragma once
#include "Tools/ContentBuild/AudioClipWriter.h"
#include "Tools/ContentBuild/ContentDescription.h"

class Texture2D;

// Gives the texture its layout and pixels; false with the problems reported.
bool WriteTexture2DAsset(const DescribedAsset& asset, Texture2D& texture, ContentResourceFile& streamFile, ContentDescription& description);
