// The GUI clip stack of one display: the rectangles that groups, scroll views and windows draw
// inside, each in absolute GUI coordinates and cut to its parent, the GUI matrix, the visible
// rectangle of the current local space and the current event's pointer translated into it. The
// event filters (Event.bindings.h) ask whether the pointer lies inside the visible area.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct InputEvent;

struct GUIClipEntry
{
    // Absolute, already cut to the parent.
    Rectf rect;
    // As the caller gave it.
    Rectf physicalRect;
    // The content's offset inside the clip, corrected when the parent cut the left or top edge.
    Vector2f scrollOffset;
    // The sum of the stack's scroll offsets.
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};

// The parent rectangle of the outermost clip, and what an empty stack stands for.
constexpr Rectf kGUIClipDefaultParentRect(-10000.0f, -10000.0f, 40000.0f, 40000.0f);

class GUIClipState
{
public:
    GUIClipState();

    // Pushes rect (with its scroll and render offsets) inside the top clip and applies it to the
    // event; with resetOffset the clip starts from the GUI matrix's translation.
    void Push(InputEvent& event, const Rectf& rect, const Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset);
    // An empty stack logs "Invalid GUIClip stack popping" and stays as it is.
    void Pop(InputEvent& event);

    // Around every OnGUI call and window pass: the begin takes the event's pointer as the raw
    // position and starts with an empty stack and the identity matrix; the end logs unbalanced
    // pushes (for events that are neither Ignore nor Used) and gives the event its raw pointer.
    void BeginOnGUI(InputEvent& event);
    void EndOnGUI(InputEvent& event);
    // An OnGUI call ended by an exception: the stack is emptied without the balance check.
    void EndThroughException();

    // A matrix that cannot be inverted logs "Ignoring invalid matrix assinged to GUI.matrix - the
    // matrix needs to be invertible. Did you scale by 0 on Z-axis?" and the old one stays.
    bool SetMatrix(InputEvent& event, const Matrix4x4f& matrix);

    // The rect with both corners on whole device pixels of the repaint's target (the GUI pixel
    // alignment, GUITexture.h); unchanged outside a repaint, whose end clears the target size.
    Rectf AlignRectToDevice(const Rectf& rect, int32_t& pixelWidth, int32_t& pixelHeight) const;
    // Publishes the projection product and the target as the GUI pixel alignment.
    static void SetProjectionProduct(const Matrix4x4f& projection, const Vector2f& targetSize);
    // On Repaint: the device's viewport, projection and view for the top clip, and the clip
    // matrix for the visible rectangle.
    void LoadRepaintTransforms(const Vector2f& targetSize, float pixelsPerPoint);

    // Stores the clip matrix of a rectangle of the current local space, mapped to the device's
    // pixels, as the device's built-in GUI clip-texture matrix, preceded by the step from the
    // local space to those pixels (the clip shaders apply it to local positions).
    void SetClipMatrix(const Rectf& localRect) const;
    // That rectangle in device pixels.
    Rectf LocalRectToDevice(const Rectf& localRect) const;

    // The point in the current local space.
    Vector2f ToClipLocal(const Vector2f& point) const;
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsPointerInside() const { return m_PointerInside != 0; }
    size_t GetClipCount() const { return m_Stack.size(); }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    float GetMatrixScale() const { return m_MatrixScale; }

private:
    struct ParentTransform
    {
        Matrix4x4f matrix;
        Rectf rect;
    };

    // After every change: the combined matrix, the visible rectangle and the event's pointer.
    void Apply(InputEvent& event);
    // The empty-stack entry when the stack is empty.
    GUIClipEntry TopEntry() const;

    dynamic_array<GUIClipEntry> m_Stack;
    dynamic_array<ParentTransform> m_MatrixStack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Matrix4x4f m_CombinedMatrix;
    Matrix4x4f m_InverseCombinedMatrix;
    Vector2f m_RawPointer;
    Vector2f m_RawPreviousPointer;
    Rectf m_VisibleRect;
    float m_MatrixScale;
    // All bits set or 0.
    int32_t m_PointerInside;
};

// The matrix that maps the device rectangle visible onto texture coordinates 1/16 to 15/16 of
// the clip texture. An empty rectangle maps everything to (-1, -1), outside the texture's lit
// square, so the matrix stays finite and nothing drawn through it shows.
Matrix4x4f ComputeGUIClipMatrix(const Rectf& visible);
// The built-in slot of the GUI clip-texture matrix.
constexpr int kGUIClipTextureMatrixSlot = 14;
