using System;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // Hits the 3D colliders under a pointer, through the camera of its own game object. The
    // queries come from PhysicsQueryBinding: without a 3D physics module it adds nothing.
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

        // The hits under the pointer from one form of query: with hitBufferSize 0 (or below)
        // every hit in a new array, else at most hitBufferSize into the reused buffer, made anew
        // when the size changes. 0 without a ray or without the form's query.
        protected int QueryHits<THit>(PointerEventArgs pointerArgs, PhysicsQueryBinding.HitsAlongRayCallback<THit> castAll,
            PhysicsQueryBinding.HitsIntoBufferCallback<THit> castIntoBuffer, ref THit[] buffer, out int displayIndex)
        {
            Ray ray = new Ray();
            float distance = 0f;
            displayIndex = 0;
            if (!ComputeRay(pointerArgs, ref ray, ref displayIndex, ref distance))
                return 0;
            if (m_HitBufferSize <= 0)
            {
                if (castAll == null)
                    return 0;
                buffer = castAll(ray, distance, effectiveLayerMask);
                return buffer != null ? buffer.Length : 0;
            }
            if (castIntoBuffer == null)
                return 0;
            if (m_LastBufferSize != m_HitBufferSize || buffer == null)
            {
                buffer = new THit[m_HitBufferSize];
                m_LastBufferSize = m_HitBufferSize;
            }
            return Mathf.Min(castIntoBuffer(ray, buffer, distance, effectiveLayerMask), buffer.Length);
        }

        public override void Cast(PointerEventArgs pointerArgs, List<RaycastResult> hits)
        {
            PhysicsQueryBinding queries = PhysicsQueryBinding.Instance;
            int displayIndex;
            int hitCount = QueryHits(pointerArgs, queries.raycastAll, queries.raycastNonAlloc, ref m_Hits, out displayIndex);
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
