using System.Collections.Generic;

namespace KestuEngine.UI
{
    // The graphic drawn four more times behind itself, moved diagonally in the four directions.
    [AddComponentMenu("UI/Effects/Outline")]
    public class Outline : Shadow
    {
        protected Outline()
        {
        }

        // Each step shadows the range the previous one left as the unshadowed copy: the list ends
        // as (+dx, +dy), (+dx, -dy), (-dx, +dy), (-dx, -dy), then the graphic's own vertices.
        public override void ModifyMesh(VertexHelper vh)
        {
            if (!IsLive())
                return;
            List<UIVertex> stream = TempListPool<UIVertex>.Get();
            vh.ReadTriangleStream(stream);
            int n = stream.Count;
            if (stream.Capacity < 5 * n)
                stream.Capacity = 5 * n;
            Color32 colour = shadowColour;
            Vector2 offset = shadowOffset;
            AppendShadowCopy(stream, colour, 0, n, offset.x, offset.y);
            AppendShadowCopy(stream, colour, n, 2 * n, offset.x, -offset.y);
            AppendShadowCopy(stream, colour, 2 * n, 3 * n, -offset.x, offset.y);
            AppendShadowCopy(stream, colour, 3 * n, 4 * n, -offset.x, -offset.y);
            vh.EmptyLists();
            vh.SetFromTriangleStream(stream);
            TempListPool<UIVertex>.Release(stream);
        }
    }
}
