// Movies made from a description: an asset {"name", "class": "VideoClip", "video": {...}} whose
// WebM stream (VP8 frames, no sound) the builder encodes into the resource side file beside the
// assets ("sharedassets0.resource"); the clip's stored "m_ExternalResources" names the file, the
// offset and the size, and its picture, timing and format (4) follow the stream. "video" holds:
//   "width", "height"  1 to 4096 pixels each (odd sizes too)
//   "frameRate"        frames a second, over 0 and at most 120 (30)
//   "frames"           1 to 3000
//   "colours"          1 to 256 colours, each [Y, U, V] of whole numbers 0 to 255: frame f is the
//                      flat colour of entry f modulo the count (so the frames can be told apart)
//   "keyInterval"      a key frame every so many frames, 1 to 300 (10)
//   "damage"           a damaged stream, for the player's error paths: {"cutAt": fraction} keeps
//                      that part (over 0, below 1) of the stream's bytes, {"breakBlock": frame}
//                      overwrites the header of that frame's block with zeros (no valid
//                      element size or track number starts with a zero byte)
// The movie's "m_OriginalPath" is "Assets/Movies/<name>.webm" unless "fields" give one.
#pragma once
#include "Tools/ContentBuild/AudioClipWriter.h"
#include "Tools/ContentBuild/ContentDescription.h"

class VideoClip;

// Encodes the asset's frames into the resource file and sets the clip's stored values; false with
// the problems reported.
bool WriteVideoClipAsset(const DescribedAsset& asset, VideoClip& clip, ContentResourceFile& resource, ContentDescription& description);
