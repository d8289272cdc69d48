using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // One touch as the platform layer copies it, byte for byte (68 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct Touch
    {
#pragma warning disable 0649
        int m_FingerId;
        Vector2 m_Position;
        Vector2 m_RawPosition;
        Vector2 m_PositionDelta;
        float m_TimeDelta;
        int m_TapCount;
        int m_Phase;
        int m_Type;
        float m_Pressure;
        float m_MaximumPossiblePressure;
        float m_Radius;
        float m_RadiusVariance;
        float m_AltitudeAngle;
        float m_AzimuthAngle;
#pragma warning restore 0649

        public int fingerId { get { return m_FingerId; } }
        // Screen pixels from the bottom-left corner.
        public Vector2 position { get { return m_Position; } }
        public TouchPhase phase { get { return (TouchPhase)m_Phase; } }
        // 0 direct, 1 indirect, 2 stylus.
        public int type { get { return m_Type; } }
    }

    // What a touch did since the previous frame (the platform's touch-phase codes).
    public enum TouchPhase
    {
        Began = 0,
        Moved = 1,
        Stationary = 2,
        Ended = 3,
        Canceled = 4,
    }

    // Whether the platform's input method composes text.
    public enum IMECompositionMode
    {
        Auto = 0,
        On = 1,
        Off = 2,
    }

    public class Input
    {
        // Code 0 answers false; codes outside 0 to 669 raise ArgumentException.
        public static bool GetKey(KeyCode key) { return GetKeyInt(key); }
        public static bool GetKeyDown(KeyCode key) { return GetKeyDownInt(key); }
        // An index outside 0 to touchCount - 1 raises ArgumentException.
        public static Touch GetTouch(int index) { Touch touch; GetTouch_Injected(index, out touch); return touch; }

        public static Vector3 mousePosition { get { Vector3 value; get_mousePosition_Injected(out value); return value; } }
        public static Vector2 mouseScrollDelta { get { Vector2 value; get_mouseScrollDelta_Injected(out value); return value; } }
        public static Vector2 compositionCursorPos
        {
            get { Vector2 value; get_compositionCursorPos_Injected(out value); return value; }
            set { set_compositionCursorPos_Injected(ref value); }
        }

        public static extern IMECompositionMode imeCompositionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern string compositionString { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool mousePresent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int touchCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool touchSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int deviceOrientation { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyInt(KeyCode key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyDownInt(KeyCode key);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxisRaw(string axisName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButtonDown(string buttonName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButton(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonDown(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonUp(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetTouch_Injected(int index, out Touch ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void get_mousePosition_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void get_mouseScrollDelta_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void get_compositionCursorPos_Injected(out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void set_compositionCursorPos_Injected(ref Vector2 value);
    }
}
