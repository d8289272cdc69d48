using System;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    public enum FontStyle
    {
        Normal = 0,
        Bold = 1,
        Italic = 2,
        BoldAndItalic = 3,
    }

    // Where text sits in its rectangle: row * 3 + column, rows top to bottom, columns left to right.
    public enum TextAnchor
    {
        UpperLeft = 0,
        UpperCenter = 1,
        UpperRight = 2,
        MiddleLeft = 3,
        MiddleCenter = 4,
        MiddleRight = 5,
        LowerLeft = 6,
        LowerCenter = 7,
        LowerRight = 8,
    }

    // What a layout reports; the first two come from the native generator, which dropped a size or
    // a style a static font cannot render.
    [Flags]
    public enum TextGenerationError
    {
        None = 0,
        CustomSizeOnNonDynamicFont = 1,
        CustomStyleOnNonDynamicFont = 2,
        NoFont = 4,
    }

    // One vertex of canvas geometry; the native side reads and writes lists of it field by field
    // in this order (76 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct UIVertex
    {
        public Vector3 position;
        public Vector3 normal;
        public Vector4 tangent;
        public Color32 color;
        public Vector2 uv0;
        public Vector2 uv1;
        public Vector2 uv2;
        public Vector2 uv3;

        // Set by the class initialiser in this order; readonly, so no script can change the
        // defaults every other script copies.
        public static readonly Color32 defaultColor = new Color32(255, 255, 255, 255);
        public static readonly Vector4 defaultTangent = new Vector4(1f, 0f, 0f, -1f);
        public static readonly UIVertex simpleVertex = new UIVertex
        {
            position = Vector3.zero,
            normal = new Vector3(0f, 0f, -1f),
            tangent = defaultTangent,
            color = defaultColor,
            uv0 = Vector2.zero,
            uv1 = Vector2.zero,
            uv2 = Vector2.zero,
            uv3 = Vector2.zero,
        };
    }

    // The pen position of one character and its advance (12 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    // One laid-out line (16 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
        public float topY;
        public float leading;
    }
}
