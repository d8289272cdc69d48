using System.Text;

namespace KestuEngine.UI
{
    // One hit of a raycaster, copied whole. All zero is the empty hit.
    public struct RaycastResult
    {
        public GameObject m_GameObject;
        public UIRaycaster raycaster;
        // From the camera along the ray, or in the world.
        public float hitDistance;
        // The hit list's length when this hit was appended.
        public float hitIndex;
        // Draw depth of a canvas graphic; 0 from the physics raycasters.
        public int hitDepth;
        // A sorting layer id, and the order within it.
        public int hitSortingLayer;
        public int hitSortingOrder;
        public Vector3 worldPosition;
        public Vector3 worldNormal;
        // The pointer's screen position that made the hit, and its display's index.
        public Vector2 hitScreenPosition;
        public int hitDisplay;

        public GameObject gameObject
        {
            get { return m_GameObject; }
            set { m_GameObject = value; }
        }

        public bool HasTarget
        {
            get { return raycaster != null && m_GameObject != null; }
        }

        // Back to the empty hit, on the display it was on.
        public void Clear()
        {
            m_GameObject = null;
            raycaster = null;
            hitDistance = 0f;
            hitIndex = 0f;
            hitDepth = 0;
            hitSortingLayer = 0;
            hitSortingOrder = 0;
            worldNormal = Vector3.up;
            worldPosition = Vector3.zero;
            hitScreenPosition = Vector2.zero;
        }

        public override string ToString()
        {
            if (!HasTarget)
                return "";
            var text = new StringBuilder();
            text.AppendLine(UITexts.HitObjectLabel + m_GameObject);
            text.AppendLine(UITexts.HitRaycasterLabel + raycaster);
            text.AppendLine(UITexts.HitDistanceLabel + hitDistance);
            text.AppendLine(UITexts.HitIndexLabel + hitIndex);
            text.AppendLine(UITexts.HitDepthLabel + hitDepth);
            text.AppendLine(UITexts.HitWorldNormalLabel + worldNormal);
            text.AppendLine(UITexts.HitWorldPositionLabel + worldPosition);
            text.AppendLine(UITexts.HitScreenPositionLabel + hitScreenPosition);
            text.AppendLine(UITexts.HitSortOrderPriorityLabel + raycaster.sortOrderPriority);
            text.AppendLine(UITexts.HitRenderOrderPriorityLabel + raycaster.renderOrderPriority);
            text.AppendLine(UITexts.HitSortingLayerLabel + hitSortingLayer);
            text.Append(UITexts.HitSortingOrderLabel + hitSortingOrder);
            return text.ToString();
        }
    }
}
