#include "Modules/IMGUI/GUIClip.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// The scroll offset of the empty-stack entry: its local space starts at the GUI origin.
const Vector2f kDefaultParentScroll(10000.0f, 10000.0f);

// A point of the z = 0 plane through a matrix, with the perspective divide; a divisor too close
// to 0 gives the origin.
Vector2f MapPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float x = m[0] * p.x + m[4] * p.y + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[13];
    const float w = m[3] * p.x + m[7] * p.y + m[15];
    if (std::fabs(w) <= 0.0000001f)
        return Vector2f();
    return Vector2f(x / w, y / w);
}

Rectf MapRectBounds(const Matrix4x4f& m, const Rectf& r)
{
    const Vector2f corners[4] = {MapPoint(m, Vector2f(r.x, r.y)), MapPoint(m, Vector2f(r.x + r.width, r.y)),
        MapPoint(m, Vector2f(r.x, r.y + r.height)), MapPoint(m, Vector2f(r.x + r.width, r.y + r.height))};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vector2f& c : corners)
    {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}

// The overlap, or the zero rectangle when there is none.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0)
        return Rectf();
    return Rectf(x0, y0, x1 - x0, y1 - y0);
}

// Half-open on the right and bottom.
bool Contains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

// The active render texture's size, else the event's display's.
Vector2f GetGUITargetSize(int32_t displayIndex)
{
    if (const RenderTexture* active = RenderTexture::GetActive())
        return Vector2f(float(active->GetWidth()), float(active->GetHeight()));
    (void)displayIndex;
    if (const ScreenManager* screen = GetScreenManagerPtr())
        return Vector2f(float(screen->GetWidth()), float(screen->GetHeight()));
    return Vector2f();
}

float ColumnLength(const Matrix4x4f& m, int column)
{
    const float* c = &m.m_Data[column * 4];
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}
}

GUIClipState::GUIClipState()
    : m_Stack(MemLabelIdentifier::EditorGui)
    , m_MatrixStack(MemLabelIdentifier::EditorGui)
    , m_Matrix(Matrix4x4f::identity)
    , m_InverseMatrix(Matrix4x4f::identity)
    , m_CombinedMatrix(Matrix4x4f::identity)
    , m_InverseCombinedMatrix(Matrix4x4f::identity)
    , m_MatrixScale(1.0f)
    , m_PointerInside(0)
{
}

GUIClipEntry GUIClipState::TopEntry() const
{
    if (!m_Stack.empty())
        return m_Stack.back();
    GUIClipEntry entry = {};
    entry.rect = kGUIClipDefaultParentRect;
    entry.physicalRect = kGUIClipDefaultParentRect;
    entry.scrollOffset = kDefaultParentScroll;
    return entry;
}

void GUIClipState::Push(InputEvent& event, const Rectf& rect, const Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset)
{
    Rectf r = rect;
    Vector2f scroll = scrollOffset;
    GUIClipEntry entry = {};
    if (!m_Stack.empty())
    {
        const GUIClipEntry& parent = m_Stack.back();
        r.x += parent.rect.x + parent.scrollOffset.x;
        r.y += parent.rect.y + parent.scrollOffset.y;
        float right = r.x + r.width;
        float bottom = r.y + r.height;
        if (r.x < parent.rect.x)
        {
            scroll.x += r.x - parent.rect.x;
            r.x = parent.rect.x;
        }
        if (r.y < parent.rect.y)
        {
            scroll.y += r.y - parent.rect.y;
            r.y = parent.rect.y;
        }
        right = std::min(right, parent.rect.x + parent.rect.width);
        bottom = std::min(bottom, parent.rect.y + parent.rect.height);
        r.width = std::max(right - r.x, 0.0f);
        r.height = std::max(bottom - r.y, 0.0f);
        entry.globalScrollOffset = parent.globalScrollOffset;
        entry.renderOffset = parent.renderOffset;
    }

    if (!resetOffset)
    {
        entry.rect = r;
        entry.globalScrollOffset = entry.globalScrollOffset + scroll;
        entry.renderOffset = entry.renderOffset + renderOffset;
    }
    else
    {
        const float sx = m_Matrix[0];
        const float sy = m_Matrix[5];
        scroll = Vector2f(m_Matrix[12] / (sx + 0.000001f), m_Matrix[13] / (sy + 0.000001f));
        entry.rect.x = r.x + r.width * (1.0f - 1.0f / sx) * 0.5f;
        entry.rect.y = r.y + r.height * (1.0f - 1.0f / sy) * 0.5f;
        entry.rect.width = r.width / sx;
        entry.rect.height = r.height / sy;
        entry.globalScrollOffset = entry.globalScrollOffset + scroll;
        entry.renderOffset = entry.renderOffset + renderOffset + scroll + Vector2f(entry.rect.x, entry.rect.y);
    }
    entry.physicalRect = rect;
    entry.scrollOffset = scroll;
    m_Stack.push_back(entry);
    Apply(event);
}

void GUIClipState::Pop(InputEvent& event)
{
    if (m_Stack.empty())
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event);
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    m_RawPointer = event.mousePosition;
    m_RawPreviousPointer = event.mousePosition - event.delta;
    m_Matrix = Matrix4x4f::identity;
    m_InverseMatrix = Matrix4x4f::identity;
    m_CombinedMatrix = Matrix4x4f::identity;
    m_InverseCombinedMatrix = Matrix4x4f::identity;
    m_Stack.clear();
    m_MatrixStack.clear();
    Apply(event);
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    if (event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed && !m_Stack.empty())
    {
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced.");
        m_Stack.clear();
    }
    m_MatrixScale = 1.0f;
    event.mousePosition = m_RawPointer;
    event.delta = m_RawPointer - m_RawPreviousPointer;
    SetGUIAlignmentScreenSize(0.0f, 0.0f);
}

bool GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    bool finite = true;
    for (float value : matrix.m_Data)
        finite = finite && std::isfinite(value);
    if (!finite || !InvertMatrix4x4Full(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return false;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    Apply(event);
    return true;
}

void GUIClipState::SetProjectionProduct(const Matrix4x4f& projection, const Vector2f& targetSize)
{
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(projection, inverse))
        inverse = Matrix4x4f::identity;
    SetGUIAlignmentMatrices(projection, inverse);
    SetGUIAlignmentScreenSize(targetSize.x, targetSize.y);
}

Rectf GUIClipState::AlignRectToDevice(const Rectf& rect, int32_t& pixelWidth, int32_t& pixelHeight) const
{
    Rectf pixels;
    const Rectf aligned = AlignRectToPixels(rect, &pixels);
    pixelWidth = int32_t(std::fabs(pixels.width));
    pixelHeight = int32_t(std::fabs(pixels.height));
    return aligned;
}

Rectf GUIClipState::LocalRectToDevice(const Rectf& localRect) const
{
    const GUIClipEntry top = TopEntry();
    const Rectf absolute(localRect.x + top.rect.x + top.scrollOffset.x, localRect.y + top.rect.y + top.scrollOffset.y, localRect.width,
        localRect.height);
    return MapRectBounds(m_CombinedMatrix, absolute);
}

void GUIClipState::SetClipMatrix(const Rectf& localRect) const
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // The clip shaders apply it to the vertices before the projection, which are in the current
    // local space: the matrix first takes them to the device's pixels.
    const GUIClipEntry top = TopEntry();
    Matrix4x4f toAbsolute(Matrix4x4f::identity);
    toAbsolute.SetTranslate(Vector3f(top.rect.x + top.scrollOffset.x, top.rect.y + top.scrollOffset.y, 0.0f));
    Matrix4x4f toDevice;
    MultiplyMatrices4x4f(m_CombinedMatrix, toAbsolute, toDevice);
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    MultiplyMatrices4x4f(ComputeGUIClipMatrix(LocalRectToDevice(localRect)), toDevice, builtins.matrices[kGUIClipTextureMatrixSlot]);
    builtins.dirty = 1;
}

void GUIClipState::LoadRepaintTransforms(const Vector2f& targetSize, float pixelsPerPoint)
{
    if (!(targetSize.x >= 1.0f) || !(targetSize.y >= 1.0f))
    {
        SetGUIAlignmentScreenSize(0.0f, 0.0f);
        return;
    }
    const GUIClipEntry top = TopEntry();
    const float w = targetSize.x;
    const float h = targetSize.y;
    const float ppp = pixelsPerPoint > 0.0f && std::isfinite(pixelsPerPoint) ? pixelsPerPoint : 1.0f;
    const Vector3f sigma(std::max(top.rect.width, 0.0f) / w, std::max(top.rect.height, 0.0f) / h, 1.0f);
    const Vector2f origin = MapPoint(m_CombinedMatrix, Vector2f(top.rect.x - top.renderOffset.x, top.rect.y - top.renderOffset.y));
    Matrix4x4f place;
    place.SetTRS(Vector3f(origin.x * sigma.x, origin.y * sigma.y, 0.0f), Quaternionf(), sigma);
    Matrix4x4f a;
    MultiplyMatrices4x4f(place, m_CombinedMatrix, a);
    const Vector2f corner = MapPoint(m_CombinedMatrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    const Vector2f c(corner.x * sigma.x, corner.y * sigma.y);
    Matrix4x4f ortho;
    ortho.SetOrtho(c.x, c.x + top.rect.width / ppp, c.y + top.rect.height / ppp, c.y, -1.0f, 100.0f);
    Matrix4x4f projection;
    MultiplyMatrices4x4f(ortho, a, projection);
    SetProjectionProduct(projection, targetSize);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetViewport(RectInt(0, 0, int32_t(targetSize.x), int32_t(targetSize.y)));
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);
    SetClipMatrix(m_VisibleRect);
}

Matrix4x4f ComputeGUIClipMatrix(const Rectf& visible)
{
    Matrix4x4f m(Matrix4x4f::identity);
    const bool empty = !(visible.width > 0.0f) || !(visible.height > 0.0f) || !std::isfinite(visible.width) || !std::isfinite(visible.height);
    const float a = empty ? 0.0f : 0.875f / visible.width;
    const float b = empty ? 0.0f : 0.875f / visible.height;
    m[0] = a;
    m[5] = b;
    m[12] = empty ? -1.0f : 0.0625f - visible.x * a;
    m[13] = empty ? -1.0f : 0.0625f - visible.y * b;
    return m;
}

void GUIClipState::EndThroughException()
{
    m_Stack.clear();
}

Vector2f GUIClipState::ToClipLocal(const Vector2f& point) const
{
    const GUIClipEntry top = TopEntry();
    const Vector2f mapped = MapPoint(m_InverseCombinedMatrix, point);
    return Vector2f(mapped.x - top.rect.x - top.scrollOffset.x, mapped.y - top.rect.y - top.scrollOffset.y);
}

void GUIClipState::Apply(InputEvent& event)
{
    // The parent is always the identity with the default rectangle: nothing pushes another.
    m_CombinedMatrix = m_Matrix;
    if (!InvertMatrix4x4Full(m_CombinedMatrix, m_InverseCombinedMatrix))
        m_InverseCombinedMatrix = Matrix4x4f::identity;
    m_MatrixScale = (ColumnLength(m_CombinedMatrix, 0) + ColumnLength(m_CombinedMatrix, 1)) * 0.5f;

    const Rectf parentLocal = MapRectBounds(m_InverseCombinedMatrix, kGUIClipDefaultParentRect);
    const Vector2f pointer = MapPoint(m_InverseCombinedMatrix, m_RawPointer);
    if (m_Stack.empty())
    {
        m_VisibleRect = parentLocal;
        m_PointerInside = Contains(Intersect(kGUIClipDefaultParentRect, m_VisibleRect), pointer) ? -1 : 0;
    }
    else
    {
        const GUIClipEntry& top = m_Stack.back();
        const Rectf start(-top.scrollOffset.x, -top.scrollOffset.y, top.rect.width, top.rect.height);
        if (top.rect.width <= 0.00001f || top.rect.height <= 0.00001f || parentLocal.width <= 0.00001f || parentLocal.height <= 0.00001f)
        {
            m_VisibleRect = Rectf();
        }
        else
        {
            const Rectf shifted(parentLocal.x - (top.rect.x + top.scrollOffset.x), parentLocal.y - (top.rect.y + top.scrollOffset.y), parentLocal.width,
                parentLocal.height);
            m_VisibleRect = Intersect(start, shifted);
        }
        m_PointerInside = Contains(top.rect, pointer) ? -1 : 0;
    }

    const Vector2f position = ToClipLocal(m_RawPointer);
    event.mousePosition = position;
    // A wheel event's delta is the wheel amount.
    if (event.type != InputEvent::kScrollWheel)
        event.delta = position - ToClipLocal(m_RawPreviousPointer);

    if (event.type == InputEvent::kRepaint)
        LoadRepaintTransforms(GetGUITargetSize(event.displayIndex), 1.0f);
}
