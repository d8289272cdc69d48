using System;
using System.Collections.Generic;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // Finds the graphics of its canvas under a pointer, deepest first. Physics objects in front
    // of a camera or world canvas may block them.
    [AddComponentMenu("Event/Graphic Raycaster")]
    [RequiredComponent(typeof(Canvas))]
    public class GraphicRaycaster : UIRaycaster
    {
        protected const int kNoEventMaskSet = -1;

        public enum BlockerKinds
        {
            None = 0,
            Only2D = 1,
            Only3D = 2,
            Both = 3,
        }

        [FormerlySerializedAs("ignoreReversedGraphics")]
        [SerializeField] bool m_IgnoreReversedGraphics = true;
        [FormerlySerializedAs("blockingObjects")]
        [SerializeField] BlockerKinds m_BlockingObjects = BlockerKinds.None;
        [SerializeField] protected LayerMask m_BlockingMask = kNoEventMaskSet;

        Canvas m_Canvas;
        [NonSerialized] readonly List<Graphic> m_RaycastResults = new List<Graphic>();

        // Shared by every graphic raycaster: raycasts run one at a time on the main thread.
        [NonSerialized] static readonly List<Graphic> s_SortedGraphics = new List<Graphic>();
        static Comparison<Graphic> s_DeeperFirst;
        static bool s_Casting;

        protected GraphicRaycaster()
        {
        }

        public bool ignoreReversedGraphics
        {
            get { return m_IgnoreReversedGraphics; }
            set { m_IgnoreReversedGraphics = value; }
        }

        public BlockerKinds blockingObjects
        {
            get { return m_BlockingObjects; }
            set { m_BlockingObjects = value; }
        }

        public LayerMask blockingMask
        {
            get { return m_BlockingMask; }
            set { m_BlockingMask = value; }
        }

        public Canvas canvas
        {
            get
            {
                if (m_Canvas == null)
                    m_Canvas = GetComponent<Canvas>();
                return m_Canvas;
            }
        }

        bool overlay { get { return canvas.renderMode == RenderMode.ScreenSpaceOverlay; } }

        public override int sortOrderPriority
        {
            get { return overlay ? canvas.sortingOrder : base.sortOrderPriority; }
        }

        public override int renderOrderPriority
        {
            get { return overlay ? canvas.rootCanvas.renderOrder : base.renderOrderPriority; }
        }

        public override Camera raycastCamera
        {
            get
            {
                Canvas current = canvas;
                if (current.renderMode == RenderMode.ScreenSpaceOverlay)
                    return null;
                Camera worldCamera = current.worldCamera;
                if (current.renderMode == RenderMode.ScreenSpaceCamera && worldCamera == null)
                    return null;
                return worldCamera != null ? worldCamera : Camera.main;
            }
        }

        // The pointer relative to the display it is on, its index in z; zero when the platform
        // does not tell displays apart.
        protected internal virtual Vector3 DisplayRelativePosition(Vector2 pointer)
        {
            return Display.RelativeMouseAt(new Vector3(pointer.x, pointer.y, 0f));
        }

        public override void Cast(PointerEventArgs pointerArgs, List<RaycastResult> hits)
        {
            Canvas current = canvas;
            if (current == null)
                return;
            IList<Graphic> canvasGraphics = CanvasGraphicRegistry.GraphicsOfCanvas(current);
            if (canvasGraphics == null || canvasGraphics.Count == 0)
                return;

            bool isOverlay = current.renderMode == RenderMode.ScreenSpaceOverlay;
            Camera eventCamera = raycastCamera;
            int displayIndex = isOverlay || eventCamera == null ? current.targetDisplay : eventCamera.targetDisplay;

            Vector3 eventPosition = DisplayRelativePosition(pointerArgs.pointerPosition);
            if (eventPosition != Vector3.zero)
            {
                if ((int)eventPosition.z != displayIndex)
                    return;
            }
            else
            {
                eventPosition = pointerArgs.pointerPosition;
            }

            Vector2 viewport;
            if (eventCamera == null)
            {
                float width = Screen.width;
                float height = Screen.height;
                if (displayIndex > 0 && displayIndex < Display.displays.Length)
                {
                    width = Display.displays[displayIndex].systemWidth;
                    height = Display.displays[displayIndex].systemHeight;
                }
                viewport = new Vector2(eventPosition.x / width, eventPosition.y / height);
            }
            else
            {
                viewport = eventCamera.ScreenToViewportPoint(eventPosition);
            }
            if (viewport.x < 0f || viewport.x > 1f || viewport.y < 0f || viewport.y > 1f)
                return;

            float hitDistance = float.MaxValue;
            Ray ray = new Ray();
            if (eventCamera != null)
                ray = eventCamera.ScreenPointToRay(eventPosition);

            if (!isOverlay && m_BlockingObjects != BlockerKinds.None)
            {
                float distanceToClipPlane = 100f;
                if (eventCamera != null)
                {
                    float projectionDirection = ray.direction.z;
                    distanceToClipPlane = Mathf.Approximately(0f, projectionDirection) ? float.PositiveInfinity
                        : Mathf.Abs((eventCamera.farClipPlane - eventCamera.nearClipPlane) / projectionDirection);
                }
                PhysicsQueryBinding queries = PhysicsQueryBinding.Instance;
                if ((m_BlockingObjects == BlockerKinds.Only3D || m_BlockingObjects == BlockerKinds.Both) && queries.raycastAll != null)
                {
                    RaycastHit[] found = queries.raycastAll(ray, distanceToClipPlane, m_BlockingMask);
                    if (found != null && found.Length > 0)
                        hitDistance = found[0].distance;
                }
                if ((m_BlockingObjects == BlockerKinds.Only2D || m_BlockingObjects == BlockerKinds.Both) && queries.getRayIntersectionAll != null)
                {
                    RaycastHit2D[] found = queries.getRayIntersectionAll(ray, distanceToClipPlane, m_BlockingMask);
                    if (found != null && found.Length > 0)
                        hitDistance = found[0].distance;
                }
            }

            m_RaycastResults.Clear();
            RaycastGraphics(current, eventCamera, eventPosition, canvasGraphics, m_RaycastResults);

            for (int index = 0; index < m_RaycastResults.Count; index++)
            {
                GameObject go = m_RaycastResults[index].gameObject;
                bool appendGraphic = true;
                if (m_IgnoreReversedGraphics)
                {
                    Vector3 facing = eventCamera == null ? Vector3.forward : eventCamera.transform.rotation * Vector3.forward;
                    appendGraphic = Vector3.Dot(facing, go.transform.rotation * Vector3.forward) > 0f;
                }
                if (!appendGraphic)
                    continue;

                float distance;
                if (eventCamera == null || isOverlay)
                {
                    distance = 0f;
                }
                else
                {
                    Transform trans = go.transform;
                    Vector3 transForward = trans.forward;
                    distance = Vector3.Dot(transForward, trans.position - ray.origin) / Vector3.Dot(transForward, ray.direction);
                    if (distance < 0f)
                        continue;
                }
                if (distance >= hitDistance)
                    continue;

                hits.Add(new RaycastResult
                {
                    m_GameObject = go,
                    raycaster = this,
                    hitDistance = distance,
                    hitIndex = hits.Count,
                    hitDepth = m_RaycastResults[index].depth,
                    hitSortingLayer = current.sortingLayerID,
                    hitSortingOrder = current.sortingOrder,
                    worldPosition = Vector3.zero,
                    worldNormal = Vector3.zero,
                    hitScreenPosition = eventPosition,
                    hitDisplay = displayIndex,
                });
            }
        }

        // The graphics under the position that take raycasts, deeper (drawn later) first; graphics
        // of equal depth come in no defined order.
        public static void RaycastGraphics(Canvas canvas, Camera eventCamera, Vector2 pointerPosition, IList<Graphic> foundGraphics, List<Graphic> results)
        {
            if (s_Casting)
            {
                Debug.LogError(UITexts.RaycastReentered);
                return;
            }
            s_Casting = true;
            try
            {
                int totalCount = foundGraphics.Count;
                for (int i = 0; i < totalCount; ++i)
                {
                    Graphic graphic = foundGraphics[i];
                    if (graphic.depth == -1 || !graphic.raycastTarget || graphic.canvasRenderer.cull)
                        continue;
                    if (!RectTransformUtility.RectangleContainsScreenPoint(graphic.rectTransform, pointerPosition, eventCamera))
                        continue;
                    if (eventCamera != null && eventCamera.WorldToScreenPoint(graphic.rectTransform.position).z > eventCamera.farClipPlane)
                        continue;
                    if (graphic.AcceptsRaycast(pointerPosition, eventCamera))
                        s_SortedGraphics.Add(graphic);
                }
                if (s_DeeperFirst == null)
                    s_DeeperFirst = (g1, g2) => g2.depth.CompareTo(g1.depth);
                s_SortedGraphics.Sort(s_DeeperFirst);
                for (int i = 0; i < s_SortedGraphics.Count; ++i)
                    results.Add(s_SortedGraphics[i]);
            }
            finally
            {
                s_SortedGraphics.Clear();
                s_Casting = false;
            }
        }
    }
}
