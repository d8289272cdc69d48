using System;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // Hits the 3D colliders under a pointer, through the camera of its own game object. The
    // queries come from PhysicsQueryCache: without a 3D physics module it adds nothing.
    [AddComponentMenu("Event/Physics Raycaster")]
    [RequiredComponent(typeof(Camera))]
    public class PhysicsRaycaster : UIRaycaster
    {
        // The depth answered without a camera.
        protected const int kNoCameraDepth = 0xFFFFFF;

        protected Camera m_CachedCamera;
        [SerializeField]
        protected LayerMask m_HitLayerMask = -1;
        // 0 casts into a fresh array each time; a positive size reuses a buffer of that many hits.
        // A negative size counts as 0.
        [SerializeField]
        protected int m_HitBufferSize = 0;
        protected int m_LastBufferSize;
        RaycastHit[] m_Hits;

        protected PhysicsRaycaster()
        {
        }

        public override Camera raycastCamera
        {
            get
            {
                if (m_CachedCamera == null)
                    m_CachedCamera = GetComponent<Camera>();
                return (object)m_CachedCamera != null ? m_CachedCamera : Camera.main;
            }
        }

        public virtual int cameraDepth
        {
            get
            {
                Camera camera = raycastCamera;
                return camera != null ? (int)camera.depth : kNoCameraDepth;
            }
        }

        public int effectiveLayerMask
        {
            get
            {
                Camera camera = raycastCamera;
                return camera != null ? camera.cullingMask & m_HitLayerMask : -1;
            }
        }

        public LayerMask hitLayerMask
        {
            get { return m_HitLayerMask; }
            set { m_HitLayerMask = value; }
        }

        public int hitBufferSize
        {
            get { return m_HitBufferSize; }
            set { m_HitBufferSize = value; }
        }

        // The ray under the pointer in this raycaster's camera, the display the pointer is on and
        // how far the ray reaches between the clip planes (without end along the screen plane).
        // False without a camera, on another display or outside the camera's pixel rectangle.
        protected internal bool ComputeRay(PointerEventArgs pointerArgs, ref Ray ray, ref int displayIndex, ref float distance)
        {
            Camera camera = raycastCamera;
            if (camera == null)
                return false;
            Vector2 pointer = pointerArgs.pointerPosition;
            Vector3 relative = DisplayRelativePosition(pointer);
            Vector2 position = pointer;
            if (relative != Vector3.zero)
            {
                displayIndex = (int)relative.z;
                if (displayIndex != camera.targetDisplay)
                    return false;
                position = new Vector2(relative.x, relative.y);
            }
            if (!camera.pixelRect.Contains(position))
                return false;
            ray = camera.ScreenPointToRay(position);
            float directionZ = ray.direction.z;
            distance = Mathf.Approximately(0f, directionZ) ? float.PositiveInfinity : Mathf.Abs((camera.farClipPlane - camera.nearClipPlane) / directionZ);
            return true;
        }

        // The pointer relative to the display it is on, the display's index in z; zero when the
        // platform does not tell displays apart.
        protected internal virtual Vector3 DisplayRelativePosition(Vector2 pointer)
        {
            return Display.RelativeMouseAt(new Vector3(pointer.x, pointer.y, 0f));
        }

        // The buffer size to cast with: 0 allocates.
        protected int reusedBufferSize
        {
            get { return m_HitBufferSize > 0 ? m_HitBufferSize : 0; }
        }

        public override void Cast(PointerEventArgs pointerArgs, List<RaycastResult> hits)
        {
            Ray ray = new Ray();
            int displayIndex = 0;
            float distance = 0f;
            if (!ComputeRay(pointerArgs, ref ray, ref displayIndex, ref distance))
                return;
            PhysicsQueryCache queries = PhysicsQueryCache.Instance;
            int hitCount;
            int bufferSize = reusedBufferSize;
            if (bufferSize == 0)
            {
                if (queries.raycastAll == null)
                    return;
                m_Hits = queries.raycastAll(ray, distance, effectiveLayerMask);
                hitCount = m_Hits != null ? m_Hits.Length : 0;
            }
            else
            {
                if (queries.raycastNonAlloc == null)
                    return;
                if (m_LastBufferSize != bufferSize || m_Hits == null)
                {
                    m_Hits = new RaycastHit[bufferSize];
                    m_LastBufferSize = bufferSize;
                }
                hitCount = queries.raycastNonAlloc(ray, m_Hits, distance, effectiveLayerMask);
            }
            if (hitCount > 1)
                Array.Sort(m_Hits, 0, hitCount, Comparer.Nearer);
            for (int i = 0; i < hitCount; i++)
            {
                Collider collider = m_Hits[i].collider;
                if (collider == null)
                    continue;
                hits.Add(new RaycastResult
                {
                    m_GameObject = collider.gameObject,
                    raycaster = this,
                    hitDistance = m_Hits[i].distance,
                    worldPosition = m_Hits[i].point,
                    worldNormal = m_Hits[i].normal,
                    hitScreenPosition = pointerArgs.pointerPosition,
                    hitDisplay = displayIndex,
                    hitIndex = hits.Count,
                });
            }
        }

        sealed class Comparer : IComparer<RaycastHit>
        {
            public static readonly Comparer Nearer = new Comparer();

            public int Compare(RaycastHit a, RaycastHit b)
            {
                return a.distance.CompareTo(b.distance);
            }
        }
    }
}
