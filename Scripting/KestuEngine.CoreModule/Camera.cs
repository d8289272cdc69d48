using System;
using System.Runtime.CompilerServices;

namespace KestuEngine
{
    public enum CameraClearFlags
    {
        Skybox = 1,
        Color = 2,
        SolidColor = 2,
        Depth = 3,
        Nothing = 4,
    }

    public enum TransparencySortMode
    {
        Default = 0,
        Perspective = 1,
        Orthographic = 2,
        CustomAxis = 3,
    }

    // The camera component as scripts see it: settings, conversions between world, viewport and
    // screen points, rays through screen points, the camera list and the three callbacks the
    // render loop raises around culling and drawing each camera.
    public sealed class Camera : Behaviour
    {
        public enum MonoOrStereoscopicEye
        {
            Left = 0,
            Right = 1,
            Mono = 2,
        }

        public delegate void CameraCallback(Camera cam);

        public static CameraCallback onPreCull;
        public static CameraCallback onPreRender;
        public static CameraCallback onPostRender;

        public Camera() {}

        public extern float nearClipPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float farClipPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float orthographicSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TransparencySortMode transparencySortMode { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector3 transparencySortAxis { set { set_transparencySortAxis_Injected(ref value); } }
        public extern float depth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int cullingMask { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int eventMask { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Color backgroundColor
        {
            get { Color value; get_backgroundColor_Injected(out value); return value; }
            set { set_backgroundColor_Injected(ref value); }
        }

        public extern CameraClearFlags clearFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Rect pixelRect
        {
            get { Rect value; get_pixelRect_Injected(out value); return value; }
        }

        public extern int pixelWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int pixelHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern RenderTexture targetTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int targetDisplay { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Vector3 WorldToScreenPoint(Vector3 position, MonoOrStereoscopicEye eye)
        {
            Vector3 value;
            WorldToScreenPoint_Injected(ref position, eye, out value);
            return value;
        }

        public Vector3 ViewportToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye)
        {
            Vector3 value;
            ViewportToWorldPoint_Injected(ref position, eye, out value);
            return value;
        }

        public Vector3 ScreenToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye)
        {
            Vector3 value;
            ScreenToWorldPoint_Injected(ref position, eye, out value);
            return value;
        }

        public Vector3 WorldToScreenPoint(Vector3 position) { return WorldToScreenPoint(position, MonoOrStereoscopicEye.Mono); }
        public Vector3 ViewportToWorldPoint(Vector3 position) { return ViewportToWorldPoint(position, MonoOrStereoscopicEye.Mono); }
        public Vector3 ScreenToWorldPoint(Vector3 position) { return ScreenToWorldPoint(position, MonoOrStereoscopicEye.Mono); }

        public Vector3 ScreenToViewportPoint(Vector3 position)
        {
            Vector3 value;
            ScreenToViewportPoint_Injected(ref position, out value);
            return value;
        }

        public Ray ScreenPointToRay(Vector2 position, MonoOrStereoscopicEye eye)
        {
            Ray value;
            ScreenPointToRay_Injected(ref position, eye, out value);
            return value;
        }

        // The depth of the point plays no part in the ray.
        public Ray ScreenPointToRay(Vector3 position, MonoOrStereoscopicEye eye)
        {
            return ScreenPointToRay(new Vector2(position.x, position.y), eye);
        }

        public Ray ScreenPointToRay(Vector3 position) { return ScreenPointToRay(position, MonoOrStereoscopicEye.Mono); }

        internal GameObject RaycastTry(Ray ray, float distance, int layerMask) { return RaycastTry_Injected(ref ray, distance, layerMask); }
        internal GameObject RaycastTry2D(Ray ray, float distance, int layerMask) { return RaycastTry2D_Injected(ref ray, distance, layerMask); }

        public static extern Camera main { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static int allCamerasCount { get { return GetAllCamerasCount(); } }

        // The native side writes every camera without looking at the array's length: the check
        // here keeps the write inside it.
        public static int GetAllCameras(Camera[] cameras)
        {
            if (cameras == null)
                throw new NullReferenceException();
            if (cameras.Length < GetAllCamerasCount())
                throw new ArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.");
            return GetAllCamerasImpl(cameras);
        }

        static void FireOnPreCull(Camera cam)
        {
            if (onPreCull != null)
                onPreCull(cam);
        }

        static void FireOnPreRender(Camera cam)
        {
            if (onPreRender != null)
                onPreRender(cam);
        }

        static void FireOnPostRender(Camera cam)
        {
            if (onPostRender != null)
                onPostRender(cam);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_transparencySortAxis_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_backgroundColor_Injected(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void set_backgroundColor_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void get_pixelRect_Injected(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void WorldToScreenPoint_Injected(ref Vector3 position, MonoOrStereoscopicEye eye, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ViewportToWorldPoint_Injected(ref Vector3 position, MonoOrStereoscopicEye eye, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ScreenToWorldPoint_Injected(ref Vector3 position, MonoOrStereoscopicEye eye, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ScreenToViewportPoint_Injected(ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ScreenPointToRay_Injected(ref Vector2 position, MonoOrStereoscopicEye eye, out Ray value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern GameObject RaycastTry_Injected(ref Ray ray, float distance, int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)] extern GameObject RaycastTry2D_Injected(ref Ray ray, float distance, int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAllCamerasCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAllCamerasImpl(Camera[] cam);
    }

    // A screen-space element under a camera's GUI layer.
    public class GUIElement : Behaviour
    {
    }

    public sealed class GUILayer : Behaviour
    {
        public GUIElement HitTest(Vector3 screenPosition)
        {
            return HitTest(new Vector2(screenPosition.x, screenPosition.y));
        }

        public GUIElement HitTest(Vector2 screenPosition) { return HitTest_Injected(ref screenPosition); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern GUIElement HitTest_Injected(ref Vector2 screenPosition);
    }
}
