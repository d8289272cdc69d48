using System;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // Any texture (not a sprite) as one quad over the rect transform, showing a freely chosen
    // rectangle of its texture coordinates.
    [AddComponentMenu("UI/Raw Image")]
    public class RawImage : MaskableCanvasGraphic
    {
        [FormerlySerializedAs("m_Tex")]
        [SerializeField] Texture m_Texture;
        [SerializeField] Rect m_UVRect = new Rect(0f, 0f, 1f, 1f);

        protected RawImage()
        {
            useLegacyMeshGeneration = false;
        }

        // The texture, else the material's, else the shared white texture.
        public override Texture mainTexture
        {
            get
            {
                if (m_Texture != null)
                    return m_Texture;
                if (material != null && material.mainTexture != null)
                    return material.mainTexture;
                return s_WhiteTexture;
            }
        }

        public Texture Texture
        {
            get { return m_Texture; }
            set
            {
                if (m_Texture == value)
                    return;
                m_Texture = value;
                MarkGeometryDirty();
                MarkMaterialDirty();
            }
        }

        // The part of the texture shown, in normalised texture coordinates.
        public Rect UVRegion
        {
            get { return m_UVRect; }
            set
            {
                if (m_UVRect == value)
                    return;
                m_UVRect = value;
                MarkGeometryDirty();
            }
        }

        // The size of the part of the texture shown, in texels, with the anchors collapsed.
        public override void ApplyNativeSize()
        {
            Texture tex = mainTexture;
            if (tex == null)
                return;
            int width = Mathf.RoundToInt(tex.width * m_UVRect.width);
            int height = Mathf.RoundToInt(tex.height * m_UVRect.height);
            rectTransform.anchorMax = rectTransform.anchorMin;
            rectTransform.sizeDelta = new Vector2(width, height);
        }

        protected override void OnPopulateMesh(VertexHelper vh)
        {
            Texture tex = mainTexture;
            vh.EmptyLists();
            if (tex == null)
                return;
            Rect r = GetPixelSnappedRect();
            Vector4 v = new Vector4(r.x, r.y, r.x + r.width, r.y + r.height);
            Vector2 texel = tex.texelSize;
            float scaleX = tex.width * texel.x;
            float scaleY = tex.height * texel.y;
            Color32 colour = color;
            Rect uv = m_UVRect;
            vh.AppendVertex(new Vector3(v.x, v.y), colour, new Vector2(uv.xMin * scaleX, uv.yMin * scaleY));
            vh.AppendVertex(new Vector3(v.x, v.w), colour, new Vector2(uv.xMin * scaleX, uv.yMax * scaleY));
            vh.AppendVertex(new Vector3(v.z, v.w), colour, new Vector2(uv.xMax * scaleX, uv.yMax * scaleY));
            vh.AppendVertex(new Vector3(v.z, v.y), colour, new Vector2(uv.xMax * scaleX, uv.yMin * scaleY));
            vh.AppendTriangle(0, 1, 2);
            vh.AppendTriangle(2, 3, 0);
        }
    }
}
