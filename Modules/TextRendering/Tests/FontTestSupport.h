// What the font tests share: the Debian DejaVu files, fonts made in the test and destroyed with
// it, a font texture, and FreeType called directly as the second path for glyph bitmaps.
#pragma once
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include <cstdint>
#include <string>
#include <vector>
#include "Modules/TextRendering/FontFaces.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"

namespace fonttest
{
// For its lifetime: a recording device as the device and capabilities with a 4096 texture limit.
class RecordingFontDevice
{
public:
    RecordingFontDevice();
    ~RecordingFontDevice();
    RecordingFontDevice(const RecordingFontDevice&) = delete;
    RecordingFontDevice& operator=(const RecordingFontDevice&) = delete;

    GfxDeviceRecorder device;

private:
    GraphicsCaps m_SavedCaps;
};

std::string FontPath(const char* file);
std::vector<char> ReadFile(const std::string& path);

// A dynamic font of the size over the file's bytes (faces loaded), or without bytes for an
// empty file name; extra names follow the face's family.
TextRendering::Font* NewDynamicFont(const char* file, int32_t size, std::initializer_list<const char*> names = {});
// A static font of the size with no glyphs.
TextRendering::Font* NewStaticFont(int32_t size);
// The static font of the layout tests: size 16, ascent 12, descent -4, line spacing 18; every
// printable ASCII glyph 10 wide and 10 tall standing on the baseline with advance 10, the space 5.
TextRendering::Font* NewLayoutTestFont();
// A font texture for the font (destroyed with DestroyFont).
Texture2D* AttachTexture(TextRendering::Font& font);
void DestroyFont(TextRendering::Font* font);

// One glyph as FreeType draws it: compact rows of width bytes, the offsets and the advance in
// 26.6 units.
struct ReferenceGlyph
{
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t left = 0;
    int32_t top = 0;
    long advance = 0;
};

struct ReferenceOptions
{
    int32_t loadFlags = FT_LOAD_NO_HINTING;
    bool mono = false;
    bool italic = false;
    int32_t embolden = 0; // pixels
};

// The glyph of the file's face 0 at the pixel size, drawn by a library of the test's own.
ReferenceGlyph RenderReference(const std::string& path, uint32_t code, int32_t pixels, const ReferenceOptions& options);
// The rasterised glyph's rows without the pitch's tail.
std::vector<uint8_t> CompactRows(const TextRendering::RasterizedGlyph& glyph);
}
