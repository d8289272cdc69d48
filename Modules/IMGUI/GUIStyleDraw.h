// What a style does with content: which of its states a control draws, where the image and the
// text go inside the padding, the text request it makes of the text-rendering module, and its
// measurements. The text module is passed in (null when it is absent: no text, text measures 0).
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class GUIStyle;
struct GUIStyleState;
struct GUIContent;
class GUIState;
class Material;
class Texture2D;

namespace TextRendering
{
class CachedTextMesh;
class Font;
class ITextRendering;
}

// The control's flags as the style sees them.
struct GUIStyleDrawFlags
{
    bool hover = false;
    bool active = false;
    bool on = false;
    bool keyboardFocus = false;
};

// The state drawn for these flags (hover already ANDed with the window-has-event flag).
const GUIStyleState& ChooseGUIStyleState(const GUIStyle& style, const GUIStyleDrawFlags& flags, bool guiEnabled);

// Where image and text go inside the content rectangle.
struct GUIContentPlacement
{
    Rectf image;
    Rectf text;
};
GUIContentPlacement LayoutGUIContent(const GUIStyle& style, const Rectf& contentRect, Vector2f imageSize, Vector2f textSize);

// The wrap width of a text request for rect (padded, rounded up to 1/128), less the image's
// scaled width when the image sits left of the text; 0 without word wrap.
float GUIStyleWrapWidth(const GUIStyle& style, const Rectf& rect, Vector2f imageSize, Vector2f textSize);

// The text of content for rect as the text module caches it; null without text or module.
TextRendering::CachedTextMesh* GenerateGUIStyleText(const GUIStyle& style, const GUIContent& content, const Rectf& rect, ColorRGBA32 color,
    Vector2f imageSize, float pixelScale, TextRendering::ITextRendering* text);

// The style's font, else the skin's default font, else the built-in font; null (with "Couldn't
// load default font or font material!") when none loads.
TextRendering::Font* GetGUIStyleFont(const GUIStyle& style);
// The skin's default font (instance ID, 0 for none).
void SetGUIStyleDefaultFont(int32_t instanceID);

// The size of a texture by instance ID; (0, 0) for none or an empty texture (which counts as no
// image).
Vector2f GetGUIImageSize(int32_t instanceID);

// Measurements; pixelScale is the pixels per point (times the clip's matrix scale where the
// measurement asks for it).
struct GUIMeasureContext
{
    TextRendering::ITextRendering* text = nullptr;
    float pixelScale = 1.0f;
    float pixelsPerPoint = 1.0f;
};
float GUIStyleGetLineHeight(const GUIStyle& style);
Vector2f GUIStyleCalcSize(const GUIStyle& style, const GUIContent& content, const GUIMeasureContext& context);
// A limit of 0 is no limit.
Vector2f GUIStyleCalcSizeWithConstraints(const GUIStyle& style, const GUIContent& content, Vector2f constraints, const GUIMeasureContext& context);
float GUIStyleCalcHeight(const GUIStyle& style, const GUIContent& content, float width, const GUIMeasureContext& context);
// (minimum, maximum).
Vector2f GUIStyleCalcMinMaxWidth(const GUIStyle& style, const GUIContent& content, const GUIMeasureContext& context);

// Drawing a style (on Repaint only; other events draw nothing): the state's nine-slice background
// grown by the overflow, then the content inside the padding, text through the text module's
// cached meshes (text null: no text), everything through the clip materials so that what lies
// outside the visible rectangle (or the content rectangle, when the style clips) is cut in the
// shader.
void DrawGUIStyle(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, GUIStyleDrawFlags flags,
    TextRendering::ITextRendering* text);
// The control's flags from the hot and keyboard controls and the pointer, then the draw; a
// tooltip of the content becomes the mouse tooltip (hot, or pointer inside rect and clip) and the
// keyboard tooltip (keyboard focus).
void DrawGUIStyleWithControlID(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on,
    TextRendering::ITextRendering* text);

// The clip materials on "Hidden/Internal-GUITextureClip" (images) and
// "Hidden/Internal-GUITextureClipText" (text), the error shader when the script mapper has
// neither; made at first use with the clip texture, kept for the process.
Material* GetGUIClipMaterial();
Material* GetGUIClipTextMaterial();
// "KestuGUIClip": 16 x 16, one byte a texel, 0 on the border and 255 inside, point-filtered and
// clamped, the global "_GUIClipTexture" from its creation.
Texture2D* GetGUIClipTexture();

// The built-in skin "GameSkin/GameSkin.guiskin", loaded on first use and cached by instance ID;
// null (with "Failed to find default skin in editor resources!", an error that breaks into a
// debugger) when the built-in resources have none.
class MonoBehaviour;
MonoBehaviour* GetDefaultGUISkin();
