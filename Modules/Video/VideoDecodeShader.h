// The GPU side of video colour: the hidden shader "Hidden/VideoDecode", whose named passes turn
// decoded planes into colour while blitting into the player's render texture, and the release of
// decoded frame images after the device has used them. The pass table is built on first use on
// the main thread; a missing shader or pass is logged once and blits through it fail.
#pragma once
#include <cstdint>

class Material;
class Texture;
struct VideoFrameList;

enum VideoDecodePass : int32_t
{
    kVideoDecodeYCbCrToRGB1 = 0,
    kVideoDecodeYCbCrAToRGBAFull = 1,
    kVideoDecodeYCbCrAToRGBA = 2,
    kVideoDecodeFlipRGBAToRGBA = 3,
    kVideoDecodeFlipRGBASplitToRGBA = 4,
    kVideoDecodeFlipSemiPlanarYCbCrToRGB1 = 5,
    kVideoDecodeFlipSemiPlanarYCbCrAToRGBA = 6,
    kVideoDecodePassCount = 13,
};

struct VideoDecodePassEntry
{
    int32_t pass = -1;
    Material* material = nullptr;
};

// Main thread. Entries 7 to 12 and entries outside the table are (-1, null).
VideoDecodePassEntry GetDecodePass(int32_t entry);
// The pass of that name (case ignored) in the material's shader; (-1, null) with the error
// "Could not find video decode shader pass %s in shader %s" otherwise.
VideoDecodePassEntry FindDecodePass(Material* material, const char* name);
bool IsDecodeShaderAvailable();
// Builds the table (main thread) before the first frame needs it.
void PrewarmDecodeShader();
// source into destination through the entry's pass; false without the pass.
bool BlitDecodePass(int32_t entry, Texture* source, Texture* destination);
bool BlitDecodePassWithSecond(int32_t entry, Texture* source, Texture* second, Texture* destination);
bool BlitDecodePassWithThird(int32_t entry, Texture* source, Texture* second, Texture* third, Texture* destination);
// The quad (xA, yA)-(xB, yB) at depth z shows the texture's rectangle (uA, vA)-(uB, vB) through
// the composite pass, its alpha scaled; layout 0 plain, 1 side by side, 2 over and under (the
// first half shown). Draws nothing without the pass; always true.
bool CompositeToCamera(Texture* texture, int32_t layout, float xA, float yA, float xB, float yB, float z, float uA, float vA, float uB, float vB, float alpha);
// The table and its material are forgotten (module shutdown); the next use builds them again.
void ReleaseDecodeShader();

// Frees every frame of the list.
void ReleaseFrameImageList(VideoFrameList& list);
// The device callback form: frees the frames of a detached list (data) and the list itself.
void ReleaseFrameImageListLater(int32_t eventID, void* data);
