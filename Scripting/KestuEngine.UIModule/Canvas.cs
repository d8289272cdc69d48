using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    public enum RenderMode
    {
        ScreenSpaceOverlay = 0,
        ScreenSpaceCamera = 1,
        WorldSpace = 2,
    }

    // The root of canvas drawing. Most settings live on the root canvas: the getters of a nested
    // canvas answer its root's value.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();

        static WillRenderCanvases s_WillRenderCanvases;

        // Raised once per frame before the canvases update, and by ForceUpdateCanvases; listeners
        // may be added and removed from any thread.
        public static event WillRenderCanvases willRenderCanvases
        {
            add { DelegateFields.Add(ref s_WillRenderCanvases, value); }
            remove { DelegateFields.Remove(ref s_WillRenderCanvases, value); }
        }

        public static void ForceUpdateCanvases()
        {
            SendWillRenderCanvases();
        }

        // The native canvas manager calls this by name in its per-frame canvas update. A listener
        // that raises ends the raise: the later listeners of that frame do not run.
        static void SendWillRenderCanvases()
        {
            WillRenderCanvases handler = s_WillRenderCanvases;
            if (handler != null)
                handler();
        }

        public extern RenderMode renderMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool isRootCanvas { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern float scaleFactor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float referencePixelsPerUnit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool pixelPerfect
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int renderOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern bool overrideSorting
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // A nested canvas that does not override sorting reports and keeps its ancestor's order.
        public extern int sortingOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int targetDisplay { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern int sortingLayerID
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The top of the parent chain; the canvas itself when it is the root.
        public extern Canvas rootCanvas { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern Camera worldCamera { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Material GetDefaultCanvasMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Material GetETC1SupportedCanvasMaterial();
    }

    // A component that may refuse the raycasts that reach the canvas graphics on its game object
    // or below it.
    public interface IRaycastLocationFilter
    {
        bool AcceptsScreenPoint(Vector2 sp, Camera eventCamera);
    }

    // Alpha, interaction and raycast blocking for the canvas elements below it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CanvasGroup : Behaviour, IRaycastLocationFilter
    {
        public extern float alpha
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool interactable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool blocksRaycasts { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool ignoreParentGroups { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Wherever the point is and whichever camera looks: the group blocks or it does not.
        public bool IsRaycastLocationValid(Vector2 sp, Camera eventCamera)
        {
            return blocksRaycasts;
        }

        bool IRaycastLocationFilter.AcceptsScreenPoint(Vector2 sp, Camera eventCamera)
        {
            return IsRaycastLocationValid(sp, eventCamera);
        }
    }
}
