using System;

namespace KestuEngine.UI
{
    // The image's meshes, in the rect transform's local space, with texture coordinates in the
    // sprite's texture.
    public partial class Image
    {
        // A tiled mesh stays within the canvas mesh's vertex limit: 65000 vertices, 4 a quad.
        const long kMaxTiledVertices = 65000;
        const double kMaxTiledQuads = 16250.0;

        static void AddQuad(VertexHelper vertexHelper, Vector3[] quadPositions, Color32 color, Vector3[] quadUVs)
        {
            int start = vertexHelper.vertexCount;
            for (int i = 0; i < 4; ++i)
                vertexHelper.AppendVertex(quadPositions[i], color, new Vector2(quadUVs[i].x, quadUVs[i].y));
            vertexHelper.AppendTriangle(start, start + 1, start + 2);
            vertexHelper.AppendTriangle(start + 2, start + 3, start);
        }

        static void AddQuad(VertexHelper vertexHelper, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax)
        {
            int start = vertexHelper.vertexCount;
            vertexHelper.AppendVertex(new Vector3(posMin.x, posMin.y, 0f), color, new Vector2(uvMin.x, uvMin.y));
            vertexHelper.AppendVertex(new Vector3(posMin.x, posMax.y, 0f), color, new Vector2(uvMin.x, uvMax.y));
            vertexHelper.AppendVertex(new Vector3(posMax.x, posMax.y, 0f), color, new Vector2(uvMax.x, uvMax.y));
            vertexHelper.AppendVertex(new Vector3(posMax.x, posMin.y, 0f), color, new Vector2(uvMax.x, uvMin.y));
            vertexHelper.AppendTriangle(start, start + 1, start + 2);
            vertexHelper.AppendTriangle(start + 2, start + 3, start);
        }

        // Shrinks the rectangle to the sprite's aspect, keeping the pivot's relative place.
        void FitSpriteAspect(ref Rect rect, Vector2 spriteSize)
        {
            float spriteRatio = spriteSize.x / spriteSize.y;
            float rectRatio = rect.width / rect.height;
            if (spriteRatio > rectRatio)
            {
                float oldHeight = rect.height;
                rect.height = rect.width * (1f / spriteRatio);
                rect.y += (oldHeight - rect.height) * rectTransform.pivot.y;
            }
            else
            {
                float oldWidth = rect.width;
                rect.width = rect.height * spriteRatio;
                rect.x += (oldWidth - rect.width) * rectTransform.pivot.x;
            }
        }

        // (left, bottom, right, top): the padding of a packed sprite is cut away in proportion.
        Vector4 DrawingRect(bool shouldPreserveAspect)
        {
            Sprite shown = activeSprite;
            Vector4 padding = shown == null ? Vector4.zero : SpriteDataUtility.GetPadding(shown);
            Vector2 size = shown == null ? Vector2.zero : shown.rect.size;
            Rect r = GetPixelSnappedRect();
            int w = Mathf.RoundToInt(size.x);
            int h = Mathf.RoundToInt(size.y);
            var f = new Vector4(padding.x / w, padding.y / h, (w - padding.z) / w, (h - padding.w) / h);
            if (shouldPreserveAspect && size.sqrMagnitude > 0f)
                FitSpriteAspect(ref r, size);
            return new Vector4(r.x + r.width * f.x, r.y + r.height * f.y, r.x + r.width * f.z, r.y + r.height * f.w);
        }

        // Borders scaled with the snapped rectangle, and shrunk to meet in the middle when they
        // do not fit.
        Vector4 AdjustBorders(Vector4 border, Rect adjustedRect)
        {
            Rect originalRect = rectTransform.rect;
            for (int axis = 0; axis <= 1; axis++)
            {
                float borderScaleRatio;
                if (originalRect.size[axis] != 0)
                {
                    borderScaleRatio = adjustedRect.size[axis] / originalRect.size[axis];
                    border[axis] *= borderScaleRatio;
                    border[axis + 2] *= borderScaleRatio;
                }
                float combinedBorders = border[axis] + border[axis + 2];
                if (adjustedRect.size[axis] < combinedBorders && combinedBorders != 0)
                {
                    borderScaleRatio = adjustedRect.size[axis] / combinedBorders;
                    border[axis] *= borderScaleRatio;
                    border[axis + 2] *= borderScaleRatio;
                }
            }
            return border;
        }

        void BuildSimpleQuad(VertexHelper vh, bool shouldPreserveAspect)
        {
            Vector4 v = DrawingRect(shouldPreserveAspect);
            Sprite shown = activeSprite;
            Vector4 uv = shown != null ? SpriteDataUtility.GetOuterUV(shown) : Vector4.zero;
            Color32 color32 = color;
            vh.EmptyLists();
            vh.AppendVertex(new Vector3(v.x, v.y), color32, new Vector2(uv.x, uv.y));
            vh.AppendVertex(new Vector3(v.x, v.w), color32, new Vector2(uv.x, uv.w));
            vh.AppendVertex(new Vector3(v.z, v.w), color32, new Vector2(uv.z, uv.w));
            vh.AppendVertex(new Vector3(v.z, v.y), color32, new Vector2(uv.z, uv.y));
            vh.AppendTriangle(0, 1, 2);
            vh.AppendTriangle(2, 3, 0);
        }

        // The sprite's own mesh, stretched from its bounds over the rectangle.
        void BuildSpriteMesh(VertexHelper vh, bool shouldPreserveAspect)
        {
            Sprite shown = activeSprite;
            Vector2 spriteSize = new Vector2(shown.rect.width, shown.rect.height);
            Vector2 spritePivot = shown.pivot / spriteSize;
            Vector2 rectPivot = rectTransform.pivot;
            Rect drawingRect = GetPixelSnappedRect();
            if (shouldPreserveAspect && spriteSize.sqrMagnitude > 0f)
                FitSpriteAspect(ref drawingRect, spriteSize);
            Vector2 drawingSize = new Vector2(drawingRect.width, drawingRect.height);
            Vector3 spriteBoundSize = shown.bounds.size;
            Vector2 drawOffset = Vector2.Scale(rectPivot - spritePivot, drawingSize);
            Color32 color32 = color;
            vh.EmptyLists();
            Vector2[] vertices = shown.vertices;
            Vector2[] uvs = shown.uv;
            for (int i = 0; i < vertices.Length; ++i)
            {
                vh.AppendVertex(new Vector3((vertices[i].x / spriteBoundSize.x) * drawingSize.x - drawOffset.x,
                    (vertices[i].y / spriteBoundSize.y) * drawingSize.y - drawOffset.y, 0f), color32, i < uvs.Length ? uvs[i] : Vector2.zero);
            }
            ushort[] triangles = shown.triangles;
            for (int i = 0; i + 2 < triangles.Length; i += 3)
                vh.AppendTriangle(triangles[i], triangles[i + 1], triangles[i + 2]);
        }

        // Nine quads, column by column from the left and bottom to top; the middle one only with
        // fill centre.
        void BuildSlicedMesh(VertexHelper toFill)
        {
            if (!hasBorder)
            {
                BuildSimpleQuad(toFill, false);
                return;
            }
            Sprite shown = activeSprite;
            Vector4 outer = SpriteDataUtility.GetOuterUV(shown);
            Vector4 inner = SpriteDataUtility.GetInnerUV(shown);
            Vector4 padding = SpriteDataUtility.GetPadding(shown);
            Vector4 border = shown.border;
            Rect rect = GetPixelSnappedRect();
            Vector4 adjustedBorders = AdjustBorders(border / pixelsPerUnit, rect);
            padding = padding / pixelsPerUnit;

            s_VertScratch[0] = new Vector2(padding.x, padding.y);
            s_VertScratch[3] = new Vector2(rect.width - padding.z, rect.height - padding.w);
            s_VertScratch[1].x = adjustedBorders.x;
            s_VertScratch[1].y = adjustedBorders.y;
            s_VertScratch[2].x = rect.width - adjustedBorders.z;
            s_VertScratch[2].y = rect.height - adjustedBorders.w;
            for (int i = 0; i < 4; ++i)
            {
                s_VertScratch[i].x += rect.x;
                s_VertScratch[i].y += rect.y;
            }
            s_UVScratch[0] = new Vector2(outer.x, outer.y);
            s_UVScratch[1] = new Vector2(inner.x, inner.y);
            s_UVScratch[2] = new Vector2(inner.z, inner.w);
            s_UVScratch[3] = new Vector2(outer.z, outer.w);

            Color32 color32 = color;
            toFill.EmptyLists();
            for (int x = 0; x < 3; ++x)
            {
                int x2 = x + 1;
                for (int y = 0; y < 3; ++y)
                {
                    if (!m_FillCenter && x == 1 && y == 1)
                        continue;
                    int y2 = y + 1;
                    AddQuad(toFill, new Vector2(s_VertScratch[x].x, s_VertScratch[y].y), new Vector2(s_VertScratch[x2].x, s_VertScratch[y2].y),
                        color32, new Vector2(s_UVScratch[x].x, s_UVScratch[y].y), new Vector2(s_UVScratch[x2].x, s_UVScratch[y2].y));
                }
            }
        }

        // A tile size that is not a positive finite number spans the whole region.
        static float UsableTileSize(float tileSize, float regionSize)
        {
            return tileSize > 0f && !float.IsInfinity(tileSize) ? tileSize : regionSize;
        }

        // Whole and partial tiles over the region; none over an empty region.
        static long TileCount(float regionSize, float tileSize)
        {
            if (!(regionSize > 0f) || !(tileSize > 0f))
                return 0;
            return (long)Math.Ceiling(regionSize / tileSize);
        }

        // A tile passing the region's end stops there and shows the start of the tile.
        static float ClipTile(float start, float end, float limit, float uvMin, float uvMax, ref float clippedUv)
        {
            if (end <= limit)
                return end;
            clippedUv = uvMin + (uvMax - uvMin) * (limit - start) / (end - start);
            return limit;
        }

        void BuildTiledMesh(VertexHelper toFill)
        {
            Sprite shown = activeSprite;
            Vector4 outer, inner, border;
            Vector2 spriteSize;
            if (shown != null)
            {
                outer = SpriteDataUtility.GetOuterUV(shown);
                inner = SpriteDataUtility.GetInnerUV(shown);
                border = shown.border;
                spriteSize = shown.rect.size;
            }
            else
            {
                outer = Vector4.zero;
                inner = Vector4.zero;
                border = Vector4.zero;
                spriteSize = Vector2.one * 100f;
            }
            Rect rect = GetPixelSnappedRect();
            float tileWidth = (spriteSize.x - border.x - border.z) / pixelsPerUnit;
            float tileHeight = (spriteSize.y - border.y - border.w) / pixelsPerUnit;
            border = AdjustBorders(border / pixelsPerUnit, rect);

            var uvMin = new Vector2(inner.x, inner.y);
            var uvMax = new Vector2(inner.z, inner.w);
            float xMin = border.x;
            float xMax = rect.width - border.z;
            float yMin = border.y;
            float yMax = rect.height - border.w;

            toFill.EmptyLists();
            Color32 color32 = color;
            tileWidth = UsableTileSize(tileWidth, xMax - xMin);
            tileHeight = UsableTileSize(tileHeight, yMax - yMin);

            bool withBorder = hasBorder;
            if (shown != null && (withBorder || shown.packed || shown.texture == null || shown.texture.wrapMode != TextureWrapMode.Repeat))
            {
                long nTilesW, nTilesH;
                if (m_FillCenter)
                {
                    nTilesW = TileCount(xMax - xMin, tileWidth);
                    nTilesH = TileCount(yMax - yMin, tileHeight);
                    double nVertices = withBorder ? (nTilesW + 2.0) * (nTilesH + 2.0) * 4.0 : nTilesW * nTilesH * 4.0;
                    if (nVertices > kMaxTiledVertices)
                    {
                        Debug.LogError(string.Format(UITexts.TooManyTiles, name), this);
                        double imageRatio = withBorder ? (nTilesW + 2.0) / (nTilesH + 2.0) : (double)nTilesW / nTilesH;
                        double targetTilesW = Math.Sqrt(kMaxTiledQuads / imageRatio);
                        double targetTilesH = targetTilesW * imageRatio;
                        if (withBorder)
                        {
                            targetTilesW -= 2;
                            targetTilesH -= 2;
                        }
                        nTilesW = (long)Math.Floor(targetTilesW);
                        nTilesH = (long)Math.Floor(targetTilesH);
                        tileWidth = (xMax - xMin) / nTilesW;
                        tileHeight = (yMax - yMin) / nTilesH;
                    }
                }
                else if (withBorder)
                {
                    nTilesW = TileCount(xMax - xMin, tileWidth);
                    nTilesH = TileCount(yMax - yMin, tileHeight);
                    double nVertices = (nTilesH + nTilesW + 2.0) * 2.0 * 4.0;
                    if (nVertices > kMaxTiledVertices)
                    {
                        Debug.LogError(string.Format(UITexts.TooManyTiles, name), this);
                        double imageRatio = (double)nTilesW / nTilesH;
                        double targetTilesW = (kMaxTiledQuads - 4) / (2 * (1.0 + imageRatio));
                        double targetTilesH = targetTilesW * imageRatio;
                        nTilesW = (long)Math.Floor(targetTilesW);
                        nTilesH = (long)Math.Floor(targetTilesH);
                        tileWidth = (xMax - xMin) / nTilesW;
                        tileHeight = (yMax - yMin) / nTilesH;
                    }
                }
                else
                {
                    nTilesH = nTilesW = 0;
                }

                var offset = new Vector2(rect.x, rect.y);
                if (m_FillCenter)
                {
                    for (long j = 0; j < nTilesH; j++)
                    {
                        float y1 = yMin + j * tileHeight;
                        Vector2 clipped = uvMax;
                        float y2 = ClipTile(y1, yMin + (j + 1) * tileHeight, yMax, uvMin.y, uvMax.y, ref clipped.y);
                        clipped.x = uvMax.x;
                        for (long i = 0; i < nTilesW; i++)
                        {
                            float x1 = xMin + i * tileWidth;
                            float x2 = ClipTile(x1, xMin + (i + 1) * tileWidth, xMax, uvMin.x, uvMax.x, ref clipped.x);
                            AddQuad(toFill, new Vector2(x1, y1) + offset, new Vector2(x2, y2) + offset, color32, uvMin, clipped);
                        }
                    }
                }
                if (withBorder)
                {
                    Vector2 clipped = uvMax;
                    for (long j = 0; j < nTilesH; j++)
                    {
                        float y1 = yMin + j * tileHeight;
                        float y2 = ClipTile(y1, yMin + (j + 1) * tileHeight, yMax, uvMin.y, uvMax.y, ref clipped.y);
                        AddQuad(toFill, new Vector2(0, y1) + offset, new Vector2(xMin, y2) + offset, color32,
                            new Vector2(outer.x, uvMin.y), new Vector2(uvMin.x, clipped.y));
                        AddQuad(toFill, new Vector2(xMax, y1) + offset, new Vector2(rect.width, y2) + offset, color32,
                            new Vector2(uvMax.x, uvMin.y), new Vector2(outer.z, clipped.y));
                    }
                    clipped = uvMax;
                    for (long i = 0; i < nTilesW; i++)
                    {
                        float x1 = xMin + i * tileWidth;
                        float x2 = ClipTile(x1, xMin + (i + 1) * tileWidth, xMax, uvMin.x, uvMax.x, ref clipped.x);
                        AddQuad(toFill, new Vector2(x1, 0) + offset, new Vector2(x2, yMin) + offset, color32,
                            new Vector2(uvMin.x, outer.y), new Vector2(clipped.x, uvMin.y));
                        AddQuad(toFill, new Vector2(x1, yMax) + offset, new Vector2(x2, rect.height) + offset, color32,
                            new Vector2(uvMin.x, uvMax.y), new Vector2(clipped.x, outer.w));
                    }
                    AddQuad(toFill, new Vector2(0, 0) + offset, new Vector2(xMin, yMin) + offset, color32,
                        new Vector2(outer.x, outer.y), new Vector2(uvMin.x, uvMin.y));
                    AddQuad(toFill, new Vector2(xMax, 0) + offset, new Vector2(rect.width, yMin) + offset, color32,
                        new Vector2(uvMax.x, outer.y), new Vector2(outer.z, uvMin.y));
                    AddQuad(toFill, new Vector2(0, yMax) + offset, new Vector2(xMin, rect.height) + offset, color32,
                        new Vector2(outer.x, uvMax.y), new Vector2(uvMin.x, outer.w));
                    AddQuad(toFill, new Vector2(xMax, yMax) + offset, new Vector2(rect.width, rect.height) + offset, color32,
                        new Vector2(uvMax.x, uvMax.y), new Vector2(outer.z, outer.w));
                }
            }
            else
            {
                // The sampler repeats the tile over one quad.
                if (m_FillCenter)
                {
                    var uvScale = new Vector2((xMax - xMin) / tileWidth, (yMax - yMin) / tileHeight);
                    AddQuad(toFill, new Vector2(xMin, yMin) + rect.position, new Vector2(xMax, yMax) + rect.position, color32,
                        Vector2.Scale(uvMin, uvScale), Vector2.Scale(uvMax, uvScale));
                }
            }
        }

        void BuildFilledMesh(VertexHelper toFill, bool preserveAspect)
        {
            toFill.EmptyLists();
            if (m_FillAmount < 0.001f)
                return;
            Vector4 v = DrawingRect(preserveAspect);
            Sprite shown = activeSprite;
            Vector4 outer = shown != null ? SpriteDataUtility.GetOuterUV(shown) : Vector4.zero;
            Color32 color32 = color;
            float tx0 = outer.x;
            float ty0 = outer.y;
            float tx1 = outer.z;
            float ty1 = outer.w;

            if (m_FillMethod == FillMethod.FillHorizontal || m_FillMethod == FillMethod.FillVertical)
            {
                if (m_FillMethod == FillMethod.FillHorizontal)
                    FillAlongAxis(ref v.x, ref v.z, ref tx0, ref tx1, m_FillAmount, m_FillOrigin == 1);
                else
                    FillAlongAxis(ref v.y, ref v.w, ref ty0, ref ty1, m_FillAmount, m_FillOrigin == 1);
            }

            s_Xy[0] = new Vector2(v.x, v.y);
            s_Xy[1] = new Vector2(v.x, v.w);
            s_Xy[2] = new Vector2(v.z, v.w);
            s_Xy[3] = new Vector2(v.z, v.y);
            s_Uv[0] = new Vector2(tx0, ty0);
            s_Uv[1] = new Vector2(tx0, ty1);
            s_Uv[2] = new Vector2(tx1, ty1);
            s_Uv[3] = new Vector2(tx1, ty0);

            if (m_FillAmount >= 1f || m_FillMethod == FillMethod.FillHorizontal || m_FillMethod == FillMethod.FillVertical)
            {
                AddQuad(toFill, s_Xy, color32, s_Uv);
                return;
            }
            // An origin set out of range through the property still names one of the corners.
            int origin = ((m_FillOrigin % 4) + 4) % 4;
            if (m_FillMethod == FillMethod.Radial90)
            {
                if (CutQuadRadially(s_Xy, s_Uv, m_FillAmount, m_FillClockwise, origin))
                    AddQuad(toFill, s_Xy, color32, s_Uv);
                return;
            }
            if (m_FillMethod == FillMethod.Radial180)
            {
                for (int side = 0; side < 2; ++side)
                {
                    float fx0, fx1, fy0, fy1;
                    int even = origin > 1 ? 1 : 0;
                    if (origin == 0 || origin == 2)
                    {
                        fy0 = 0f;
                        fy1 = 1f;
                        if (side == even) { fx0 = 0f; fx1 = 0.5f; }
                        else { fx0 = 0.5f; fx1 = 1f; }
                    }
                    else
                    {
                        fx0 = 0f;
                        fx1 = 1f;
                        if (side == even) { fy0 = 0.5f; fy1 = 1f; }
                        else { fy0 = 0f; fy1 = 0.5f; }
                    }
                    SetQuarter(v, tx0, ty0, tx1, ty1, fx0, fx1, fy0, fy1);
                    float value = m_FillClockwise ? m_FillAmount * 2f - side : m_FillAmount * 2f - (1 - side);
                    if (CutQuadRadially(s_Xy, s_Uv, Mathf.Clamp01(value), m_FillClockwise, (side + origin + 3) % 4))
                        AddQuad(toFill, s_Xy, color32, s_Uv);
                }
                return;
            }
            if (m_FillMethod == FillMethod.Radial360)
            {
                for (int corner = 0; corner < 4; ++corner)
                {
                    float fx0, fx1, fy0, fy1;
                    if (corner < 2) { fx0 = 0f; fx1 = 0.5f; }
                    else { fx0 = 0.5f; fx1 = 1f; }
                    if (corner == 0 || corner == 3) { fy0 = 0f; fy1 = 0.5f; }
                    else { fy0 = 0.5f; fy1 = 1f; }
                    SetQuarter(v, tx0, ty0, tx1, ty1, fx0, fx1, fy0, fy1);
                    int k = (corner + origin) % 4;
                    float value = m_FillClockwise ? m_FillAmount * 4f - k : m_FillAmount * 4f - (3 - k);
                    if (CutQuadRadially(s_Xy, s_Uv, Mathf.Clamp01(value), m_FillClockwise, (corner + 2) % 4))
                        AddQuad(toFill, s_Xy, color32, s_Uv);
                }
            }
        }

        // Keeps the amount of one axis, from its far end or its near one, in positions and texture
        // coordinates alike.
        static void FillAlongAxis(ref float low, ref float high, ref float uvLow, ref float uvHigh, float amount, bool fromHigh)
        {
            float fill = (uvHigh - uvLow) * amount;
            if (fromHigh)
            {
                low = high - (high - low) * amount;
                uvLow = uvHigh - fill;
            }
            else
            {
                high = low + (high - low) * amount;
                uvHigh = uvLow + fill;
            }
        }

        static void SetQuarter(Vector4 v, float tx0, float ty0, float tx1, float ty1, float fx0, float fx1, float fy0, float fy1)
        {
            s_Xy[0].x = s_Xy[1].x = Mathf.Lerp(v.x, v.z, fx0);
            s_Xy[2].x = s_Xy[3].x = Mathf.Lerp(v.x, v.z, fx1);
            s_Xy[0].y = s_Xy[3].y = Mathf.Lerp(v.y, v.w, fy0);
            s_Xy[1].y = s_Xy[2].y = Mathf.Lerp(v.y, v.w, fy1);
            s_Uv[0].x = s_Uv[1].x = Mathf.Lerp(tx0, tx1, fx0);
            s_Uv[2].x = s_Uv[3].x = Mathf.Lerp(tx0, tx1, fx1);
            s_Uv[0].y = s_Uv[3].y = Mathf.Lerp(ty0, ty1, fy0);
            s_Uv[1].y = s_Uv[2].y = Mathf.Lerp(ty0, ty1, fy1);
        }

        // False when nothing of the quad remains; else the quad is cut along the fill angle
        // from its pivot corner, positions and texture coordinates alike.
        static bool CutQuadRadially(Vector3[] xy, Vector3[] uv, float fill, bool invert, int corner)
        {
            if (fill < 0.001f)
                return false;
            if ((corner & 1) == 1)
                invert = !invert;
            if (!invert && fill > 0.999f)
                return true;
            float angle = Mathf.Clamp01(fill);
            if (invert)
                angle = 1f - angle;
            angle *= 1.5707964f;
            float cos = Mathf.Cos(angle);
            float sin = Mathf.Sin(angle);
            CutCorner(xy, cos, sin, invert, corner);
            CutCorner(uv, cos, sin, invert, corner);
            return true;
        }

        static void CutCorner(Vector3[] xy, float cos, float sin, bool invert, int corner)
        {
            int i0 = corner;
            int i1 = (corner + 1) % 4;
            int i2 = (corner + 2) % 4;
            int i3 = (corner + 3) % 4;
            if ((corner & 1) == 1)
            {
                if (sin > cos)
                {
                    cos /= sin;
                    sin = 1f;
                    if (invert)
                    {
                        xy[i1].x = Mathf.Lerp(xy[i0].x, xy[i2].x, cos);
                        xy[i2].x = xy[i1].x;
                    }
                }
                else if (cos > sin)
                {
                    sin /= cos;
                    cos = 1f;
                    if (!invert)
                    {
                        xy[i2].y = Mathf.Lerp(xy[i0].y, xy[i2].y, sin);
                        xy[i3].y = xy[i2].y;
                    }
                }
                else
                {
                    cos = 1f;
                    sin = 1f;
                }
                if (!invert)
                    xy[i3].x = Mathf.Lerp(xy[i0].x, xy[i2].x, cos);
                else
                    xy[i1].y = Mathf.Lerp(xy[i0].y, xy[i2].y, sin);
            }
            else
            {
                if (cos > sin)
                {
                    sin /= cos;
                    cos = 1f;
                    if (!invert)
                    {
                        xy[i1].y = Mathf.Lerp(xy[i0].y, xy[i2].y, sin);
                        xy[i2].y = xy[i1].y;
                    }
                }
                else if (sin > cos)
                {
                    cos /= sin;
                    sin = 1f;
                    if (invert)
                    {
                        xy[i2].x = Mathf.Lerp(xy[i0].x, xy[i2].x, cos);
                        xy[i3].x = xy[i2].x;
                    }
                }
                else
                {
                    cos = 1f;
                    sin = 1f;
                }
                if (invert)
                    xy[i3].y = Mathf.Lerp(xy[i0].y, xy[i2].y, sin);
                else
                    xy[i1].x = Mathf.Lerp(xy[i0].x, xy[i2].x, cos);
            }
        }
    }
}
