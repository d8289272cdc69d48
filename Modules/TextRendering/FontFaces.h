// FreeType faces of dynamic fonts: one library for the process with the engine allocator under
// the font engine's label, a face cache per font keyed by (family, style), the device-wide
// registry of installed font files, the search order for a character (the font's names with
// their " Bold"/" Italic" forms, fallback fonts, device fonts, a fixed family list, the built-in
// font) and the rasterisation of one glyph with emulated bold and italic. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include "Modules/TextRendering/Public/Font.h"

struct FT_FaceRec_;

namespace TextRendering
{
struct FaceKey
{
    basic_string family;
    int32_t style = 0;

    bool operator<(const FaceKey& other) const;
};

// The faces a font opened; a null face marks a key FreeType could not open (not retried).
class FaceCache
{
public:
    FaceCache() = default;
    FaceCache(const FaceCache&) = delete;
    FaceCache& operator=(const FaceCache&) = delete;
    ~FaceCache() { Clear(); }

    bool IsEmpty() const { return m_Faces.empty(); }
    bool Has(const FaceKey& key) const { return m_Faces.find(key) != m_Faces.end(); }
    FT_FaceRec_* Get(const FaceKey& key) const;
    // Takes the face (which may be null); a face already under the key is closed.
    void Set(const FaceKey& key, FT_FaceRec_* face);
    void Clear();

private:
    std::map<FaceKey, FT_FaceRec_*, std::less<FaceKey>, StlLabelAllocator<std::pair<const FaceKey, FT_FaceRec_*>, MemLabelIdentifier::FontEngine>> m_Faces;
};

// The class initialiser and clean-up of fonts.
void InitializeFontEngine();
void CleanupFontEngine();
// The registry of device fonts is built again at the next lookup (the device's fonts changed);
// faces fonts opened stay open.
void ForgetDeviceFontRegistry();
// Whether FreeType started.
bool IsFontEngineRunning();

// Opens the font's own bytes (once) and fills in its ascent and line spacing when it has none.
void LoadFontFaces(Font& font);

FT_FaceRec_* FindFace(FaceCache& cache, const FaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts);
FT_FaceRec_* FindFaceWithGlyph(FaceCache& cache, const FaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts, uint32_t code);
FT_FaceRec_* FindFaceForCharacter(FaceCache& cache, const dynamic_array<basic_string>& names, const dynamic_array<PPtr<Font>>& fallbackFonts,
    int32_t style, uint32_t code);

// One glyph's coverage (8 bits a pixel, pitch bytes a row; pixels null for an empty glyph, valid
// until the next rasterisation), its quad relative to the pen and its advance.
struct RasterizedGlyph
{
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t pitch = 0;
    Rectf vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float advance = 0.0f;
};
// False when no face has the glyph or FreeType refuses it (the glyph is then empty).
bool RasterizeGlyph(Font& font, uint32_t code, int32_t size, int32_t style, float scale, RasterizedGlyph& glyph);

bool ComputeAscentFromFaces(FaceCache& cache, const dynamic_array<basic_string>& names, int32_t pixelSize,
    const dynamic_array<PPtr<Font>>& fallbackFonts, float& ascent, float& lineSpacing);
// FreeType load flags of a rendering mode; the render mode sits in bits 16-19.
int32_t RenderingModeLoadFlags(int32_t mode);
// The fixed fallback families with the platform's list in the middle, built on first use.
const dynamic_array<basic_string>& GetSystemFallbackFontNames();
// Device-font lookups the registry made (tests count them).
int32_t GetSystemFontLookupCount();
}
