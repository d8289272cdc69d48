using System.Collections.Generic;

namespace KestuEngine.UI
{
    // Hits the 2D colliders under a pointer through the 2D physics' ray intersections. A hit
    // sorts by the sprite renderer of the hit object, when it has one, and lies at z 0.
    [AddComponentMenu("Event/Physics 2D Raycaster")]
    [RequiredComponent(typeof(Camera))]
    public class Physics2DRaycaster : PhysicsRaycaster
    {
        RaycastHit2D[] m_Hits2D;

        protected Physics2DRaycaster()
        {
        }

        public override void Cast(PointerEventArgs pointerArgs, List<RaycastResult> hits)
        {
            PhysicsQueryBinding queries = PhysicsQueryBinding.Instance;
            int displayIndex;
            int hitCount = QueryHits(pointerArgs, queries.getRayIntersectionAll, queries.getRayIntersectionNonAlloc, ref m_Hits2D, out displayIndex);
            if (hitCount == 0)
                return;
            Vector3 cameraPosition = raycastCamera.transform.position;
            for (int i = 0; i < hitCount; i++)
            {
                Collider2D collider = m_Hits2D[i].collider;
                if (collider == null)
                    continue;
                GameObject hitObject = collider.gameObject;
                SpriteRenderer renderer = hitObject.GetComponent<SpriteRenderer>();
                Vector2 point = m_Hits2D[i].point;
                Vector2 normal = m_Hits2D[i].normal;
                var worldPosition = new Vector3(point.x, point.y, 0f);
                hits.Add(new RaycastResult
                {
                    m_GameObject = hitObject,
                    raycaster = this,
                    hitDistance = Vector3.Distance(cameraPosition, worldPosition),
                    worldPosition = worldPosition,
                    worldNormal = new Vector3(normal.x, normal.y, 0f),
                    hitScreenPosition = pointerArgs.pointerPosition,
                    hitDisplay = displayIndex,
                    hitIndex = hits.Count,
                    hitDepth = 0,
                    hitSortingLayer = renderer != null ? renderer.sortingLayerID : 0,
                    hitSortingOrder = renderer != null ? renderer.sortingOrder : 0,
                });
            }
        }
    }
}
