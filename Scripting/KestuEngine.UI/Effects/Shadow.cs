using System;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // Behind every triangle of its graphic, a copy moved by a fixed offset in one colour.
    [AddComponentMenu("UI/Effects/Shadow", 14)]
    public class Shadow : BaseMeshEffect
    {
        const float kMaxOffset = 600f;

        [SerializeField] Color m_ShadowColour = new Color(0f, 0f, 0f, 0.5f);
        [SerializeField] Vector2 m_ShadowOffset = new Vector2(1f, -1f);
        [SerializeField] bool m_MultiplyGraphicAlpha = true;

        protected Shadow()
        {
        }

        public Color shadowColour
        {
            get { return m_ShadowColour; }
            set
            {
                m_ShadowColour = value;
                MarkGraphicGeometry();
            }
        }

        // Each component is held to [-600, 600]; NaN is refused with an error.
        public Vector2 shadowOffset
        {
            get { return m_ShadowOffset; }
            set
            {
                if (float.IsNaN(value.x) || float.IsNaN(value.y))
                {
                    Debug.LogError(string.Format(UITexts.NonFiniteLayoutValue, "shadowOffset", value), this);
                    return;
                }
                var clamped = new Vector2(Mathf.Clamp(value.x, -kMaxOffset, kMaxOffset), Mathf.Clamp(value.y, -kMaxOffset, kMaxOffset));
                if (clamped.x == m_ShadowOffset.x && clamped.y == m_ShadowOffset.y)
                    return;
                m_ShadowOffset = clamped;
                MarkGraphicGeometry();
            }
        }

        public bool multiplyGraphicAlpha
        {
            get { return m_MultiplyGraphicAlpha; }
            set
            {
                m_MultiplyGraphicAlpha = value;
                MarkGraphicGeometry();
            }
        }

        void MarkGraphicGeometry()
        {
            if (graphic != null)
                graphic.MarkGeometryDirty();
        }

        // In place: entries start .. end - 1 become the shadow and an unchanged copy of each is
        // appended, so the originals draw later, on top. The list grows once.
        protected void AppendShadowCopy(List<UIVertex> vertices, Color32 colour, int start, int end, float dx, float dy)
        {
            int needed = vertices.Count + end - start;
            if (vertices.Capacity < needed)
                vertices.Capacity = needed;
            for (int i = start; i < end; i++)
            {
                UIVertex vertex = vertices[i];
                vertices.Add(vertex);
                Vector3 position = vertex.position;
                position.x += dx;
                position.y += dy;
                vertex.position = position;
                Color32 shadow = colour;
                if (m_MultiplyGraphicAlpha)
                    shadow.a = (byte)(shadow.a * vertex.color.a / 255);
                vertex.color = shadow;
                vertices[i] = vertex;
            }
        }

        public override void ModifyMesh(VertexHelper vh)
        {
            if (!IsLive())
                return;
            List<UIVertex> stream = TempListPool<UIVertex>.Get();
            vh.ReadTriangleStream(stream);
            AppendShadowCopy(stream, m_ShadowColour, 0, stream.Count, m_ShadowOffset.x, m_ShadowOffset.y);
            vh.EmptyLists();
            vh.SetFromTriangleStream(stream);
            TempListPool<UIVertex>.Release(stream);
        }
    }
}
