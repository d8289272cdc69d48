using System;
using System.Collections.Generic;
using KestuEngine.Events;
using KestuEngine.Serialization;

namespace KestuEngine.UI
{
    // The base of every visible canvas element. A graphic never draws by itself: a change raises
    // a dirty flag and queues the graphic with the rebuild registry, whose graphic pass builds the
    // mesh and material once and hands them to the canvas renderer on the same game object.
    public abstract class Graphic : UIComponentBehaviour, IRebuildable
    {
        static protected Material s_DefaultUI = null;
        static protected Texture2D s_WhiteTexture = null;

        [FormerlySerializedAs("m_Mat")]
        [SerializeField] protected Material m_Material;
        [SerializeField] Color m_Color = Color.white;
        [SerializeField] bool m_RaycastTarget = true;

        [NonSerialized] RectTransform m_RectTransform;
        [NonSerialized] CanvasRenderer m_CanvasRenderer;
        [NonSerialized] Canvas m_Canvas;
        [NonSerialized] bool m_VertsDirty;
        [NonSerialized] bool m_MaterialDirty;
        [NonSerialized] protected EventAction m_OnDirtyLayoutCallback;
        [NonSerialized] protected EventAction m_OnDirtyVertsCallback;
        [NonSerialized] protected EventAction m_OnDirtyMaterialCallback;
        [NonSerialized] readonly TweenRunner<ColorTween> m_ColorTweenRunner;

        // One work mesh and one vertex helper serve every graphic, so mesh generation is strictly
        // one graphic at a time; a graphic's mesh lives in its canvas renderer after SetMesh.
        [NonSerialized] static Mesh s_Mesh;
        [NonSerialized] static readonly VertexHelper s_VertexHelper = new VertexHelper();
        [NonSerialized] static bool s_GeneratingMesh;

        protected Graphic()
        {
            m_ColorTweenRunner = new TweenRunner<ColorTween>();
            m_ColorTweenRunner.Init(this);
            useLegacyMeshGeneration = true;
        }

        protected bool useLegacyMeshGeneration { get; set; }

        public static Material defaultGraphicMaterial
        {
            get
            {
                if (s_DefaultUI == null)
                    s_DefaultUI = Canvas.GetDefaultCanvasMaterial();
                return s_DefaultUI;
            }
        }

        protected static Mesh workerMesh
        {
            get
            {
                if (s_Mesh == null)
                {
                    s_Mesh = new Mesh();
                    s_Mesh.name = UITexts.SharedMeshName;
                    s_Mesh.hideFlags = HideFlags.HideAndDontSave;
                }
                return s_Mesh;
            }
        }

        public virtual Color color
        {
            get { return m_Color; }
            // Exact comparison of the four channels.
            set
            {
                if (m_Color.r == value.r && m_Color.g == value.g && m_Color.b == value.b && m_Color.a == value.a)
                    return;
                m_Color = value;
                MarkGeometryDirty();
            }
        }

        public virtual bool raycastTarget
        {
            get { return m_RaycastTarget; }
            set { m_RaycastTarget = value; }
        }

        public virtual Material defaultMaterial { get { return defaultGraphicMaterial; } }

        // A destroyed material counts as none: the default UI material is used.
        public virtual Material material
        {
            get { return m_Material != null ? m_Material : defaultMaterial; }
            set
            {
                if (m_Material == value)
                    return;
                m_Material = value;
                MarkMaterialDirty();
            }
        }

        // The material after every render-material modifier of the game object, in component order.
        public virtual Material renderMaterial
        {
            get
            {
                List<Component> components = TempListPool<Component>.Get();
                try
                {
                    GetComponents(typeof(IRenderMaterialModifier), components);
                    Material current = material;
                    for (int i = 0; i < components.Count; i++)
                        current = ((IRenderMaterialModifier)components[i]).ModifyRenderMaterial(current);
                    return current;
                }
                finally
                {
                    TempListPool<Component>.Release(components);
                }
            }
        }

        public virtual Texture mainTexture { get { return s_WhiteTexture; } }

        // -1 until the canvas has drawn the element.
        public int depth { get { return canvasRenderer.absoluteDepth; } }

        public RectTransform rectTransform
        {
            get
            {
                if (ReferenceEquals(m_RectTransform, null))
                    m_RectTransform = GetComponent<RectTransform>();
                return m_RectTransform;
            }
        }

        public CanvasRenderer canvasRenderer
        {
            get
            {
                if (ReferenceEquals(m_CanvasRenderer, null))
                    m_CanvasRenderer = GetComponent<CanvasRenderer>();
                return m_CanvasRenderer;
            }
        }

        public Canvas canvas
        {
            get
            {
                if (m_Canvas == null)
                    CacheCanvas();
                return m_Canvas;
            }
        }

        public virtual void MarkAllDirty()
        {
            MarkLayoutDirty();
            MarkGeometryDirty();
            MarkMaterialDirty();
        }

        public virtual void MarkLayoutDirty()
        {
            if (!IsLive())
                return;
            LayoutRebuildTask.RequestRebuild(rectTransform);
            if (m_OnDirtyLayoutCallback != null)
                m_OnDirtyLayoutCallback();
        }

        public virtual void MarkGeometryDirty()
        {
            if (!IsLive())
                return;
            m_VertsDirty = true;
            CanvasRebuildRegistry.RegisterForGraphicRebuild(this);
            if (m_OnDirtyVertsCallback != null)
                m_OnDirtyVertsCallback();
        }

        public virtual void MarkMaterialDirty()
        {
            if (!IsLive())
                return;
            m_MaterialDirty = true;
            CanvasRebuildRegistry.RegisterForGraphicRebuild(this);
            if (m_OnDirtyMaterialCallback != null)
                m_OnDirtyMaterialCallback();
        }

        public void RegisterDirtyLayoutCallback(EventAction action) { m_OnDirtyLayoutCallback += action; }
        public void UnregisterDirtyLayoutCallback(EventAction action) { m_OnDirtyLayoutCallback -= action; }
        public void RegisterDirtyVerticesCallback(EventAction action) { m_OnDirtyVertsCallback += action; }
        public void UnregisterDirtyVerticesCallback(EventAction action) { m_OnDirtyVertsCallback -= action; }
        public void RegisterDirtyMaterialCallback(EventAction action) { m_OnDirtyMaterialCallback += action; }
        public void UnregisterDirtyMaterialCallback(EventAction action) { m_OnDirtyMaterialCallback -= action; }

        // The nearest active and enabled canvas among the object and its ancestors. When canvases
        // exist but none is live, the cached canvas stays as it was.
        void CacheCanvas()
        {
            List<Canvas> list = TempListPool<Canvas>.Get();
            try
            {
                gameObject.GetComponentsInParent(false, list);
                if (list.Count == 0)
                {
                    m_Canvas = null;
                    return;
                }
                for (int i = 0; i < list.Count; i++)
                {
                    if (list[i].isActiveAndEnabled)
                    {
                        m_Canvas = list[i];
                        break;
                    }
                }
            }
            finally
            {
                TempListPool<Canvas>.Release(list);
            }
        }

        // Only the first graphic phase builds; geometry before material. A graphic whose renderer
        // is culled keeps its flags until it is shown again.
        public virtual void Rebuild(RebuildPhase update)
        {
            if (canvasRenderer.cull)
                return;
            if (update != RebuildPhase.BeforeRender)
                return;
            if (m_VertsDirty)
            {
                // The shared mesh and helper hold another graphic's mesh: a rebuild forced from its
                // mesh generation is refused and this graphic stays dirty.
                if (s_GeneratingMesh)
                {
                    Debug.LogError(string.Format(UITexts.NestedMeshGeneration, this), this);
                    return;
                }
                s_GeneratingMesh = true;
                try
                {
                    RebuildGeometry();
                }
                finally
                {
                    s_GeneratingMesh = false;
                }
                m_VertsDirty = false;
            }
            if (m_MaterialDirty)
            {
                ApplyMaterial();
                m_MaterialDirty = false;
            }
        }

        public virtual void OnLayoutRebuilt()
        {
        }

        public virtual void OnGraphicRebuilt()
        {
        }

        public virtual bool HasBeenDestroyed()
        {
            return IsNativeDestroyed();
        }

        // Called after the renderer's cull state changed: work skipped while culled is queued.
        public virtual void OnCullingChanged()
        {
            if (!canvasRenderer.cull && (m_VertsDirty || m_MaterialDirty))
                CanvasRebuildRegistry.RegisterForGraphicRebuild(this);
        }

        protected virtual void ApplyMaterial()
        {
            if (!IsLive())
                return;
            canvasRenderer.materialCount = 1;
            canvasRenderer.SetMaterial(renderMaterial, 0);
            canvasRenderer.SetTexture(mainTexture);
        }

        protected virtual void RebuildGeometry()
        {
            if (useLegacyMeshGeneration)
                BuildThroughMesh();
            else
                BuildThroughVertexHelper();
        }

        // A rectangle of negative width or height gives no geometry; the modifiers still run.
        void BuildThroughVertexHelper()
        {
            RectTransform rect = rectTransform;
            if (rect != null && rect.rect.width >= 0f && rect.rect.height >= 0f)
                OnPopulateMesh(s_VertexHelper);
            else
                s_VertexHelper.EmptyLists();

            List<Component> components = TempListPool<Component>.Get();
            try
            {
                GetComponents(typeof(IMeshModifier), components);
                for (int i = 0; i < components.Count; i++)
                    ((IMeshModifier)components[i]).ModifyMesh(s_VertexHelper);
            }
            finally
            {
                TempListPool<Component>.Release(components);
            }
            s_VertexHelper.WriteToMesh(workerMesh);
            canvasRenderer.SetMesh(workerMesh);
        }

#pragma warning disable 618
        void BuildThroughMesh()
        {
            RectTransform rect = rectTransform;
            if (rect != null && rect.rect.width >= 0f && rect.rect.height >= 0f)
                OnPopulateMesh(workerMesh);
            else
                workerMesh.Clear();

            List<Component> components = TempListPool<Component>.Get();
            try
            {
                GetComponents(typeof(IMeshModifier), components);
                for (int i = 0; i < components.Count; i++)
                    ((IMeshModifier)components[i]).ModifyMesh(workerMesh);
            }
            finally
            {
                TempListPool<Component>.Release(components);
            }
            canvasRenderer.SetMesh(workerMesh);
        }
#pragma warning restore 618

        [Obsolete("Use OnPopulateMesh(VertexHelper vh) instead.", false)]
        protected virtual void OnPopulateMesh(Mesh m)
        {
            OnPopulateMesh(s_VertexHelper);
            s_VertexHelper.WriteToMesh(m);
        }

        [Obsolete("Use OnPopulateMesh instead.", true)]
        protected virtual void OnFillVBO(List<UIVertex> vbo)
        {
        }

        // One quad over the pixel-snapped rectangle; the colour's channels are truncated to bytes.
        protected virtual void OnPopulateMesh(VertexHelper vh)
        {
            Rect r = GetPixelSnappedRect();
            Vector4 v = new Vector4(r.x, r.y, r.x + r.width, r.y + r.height);
            Color32 color32 = color;
            vh.EmptyLists();
            vh.AppendVertex(new Vector3(v.x, v.y), color32, new Vector2(0f, 0f));
            vh.AppendVertex(new Vector3(v.x, v.w), color32, new Vector2(0f, 1f));
            vh.AppendVertex(new Vector3(v.z, v.w), color32, new Vector2(1f, 1f));
            vh.AppendVertex(new Vector3(v.z, v.y), color32, new Vector2(1f, 0f));
            vh.AppendTriangle(0, 1, 2);
            vh.AppendTriangle(2, 3, 0);
        }

        public virtual void ApplyNativeSize()
        {
        }

        bool SnapsToPixels()
        {
            Canvas current = canvas;
            return current != null && current.renderMode != RenderMode.WorldSpace && current.scaleFactor != 0f && current.pixelPerfect;
        }

        public Vector2 PixelSnapPoint(Vector2 point)
        {
            if (!SnapsToPixels())
                return point;
            return RectTransformUtility.PixelAdjustPoint(point, transform, canvas);
        }

        public Rect GetPixelSnappedRect()
        {
            if (!SnapsToPixels())
                return rectTransform.rect;
            return RectTransformUtility.PixelAdjustRect(rectTransform, canvas);
        }

        // Every raycast filter on the object and its ancestors may veto; a canvas that sorts on its
        // own is the last level asked, and groups above one that ignores its parents are not asked.
        public virtual bool AcceptsRaycast(Vector2 sp, Camera eventCamera)
        {
            if (!isActiveAndEnabled)
                return false;
            List<Component> components = TempListPool<Component>.Get();
            try
            {
                Transform t = transform;
                bool ignoreParentGroups = false;
                bool continueTraversal = true;
                while (t != null)
                {
                    t.GetComponents(components);
                    for (int i = 0; i < components.Count; i++)
                    {
                        Canvas sortingCanvas = components[i] as Canvas;
                        if (sortingCanvas != null && sortingCanvas.overrideSorting)
                            continueTraversal = false;
                        IRaycastLocationFilter filter = components[i] as IRaycastLocationFilter;
                        if (filter == null)
                            continue;
                        CanvasGroup group = components[i] as CanvasGroup;
                        if (group != null)
                        {
                            if (ignoreParentGroups)
                                continue;
                            ignoreParentGroups = group.ignoreParentGroups;
                        }
                        if (!filter.AcceptsScreenPoint(sp, eventCamera))
                            return false;
                    }
                    t = continueTraversal ? t.parent : null;
                }
                return true;
            }
            finally
            {
                TempListPool<Component>.Release(components);
            }
        }

        public virtual void FadeColour(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
        {
            FadeColour(targetColor, duration, ignoreTimeScale, useAlpha, true);
        }

        // The fade moves the canvas renderer's colour only; the graphic's colour and mesh stay.
        public virtual void FadeColour(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
        {
            CanvasRenderer renderer = canvasRenderer;
            if (renderer == null || (!useRGB && !useAlpha))
                return;
            Color current = renderer.GetColor();
            if (current.r == targetColor.r && current.g == targetColor.g && current.b == targetColor.b && current.a == targetColor.a)
            {
                m_ColorTweenRunner.StopTween();
                return;
            }
            ColorTweenChannels channels = useRGB && useAlpha ? ColorTweenChannels.AllChannels
                : useRGB ? ColorTweenChannels.ColorOnly : ColorTweenChannels.AlphaOnly;
            var colorTween = new ColorTween
            {
                duration = duration,
                startColor = current,
                targetColor = targetColor,
                ignoreTimeScale = ignoreTimeScale,
                channels = channels,
            };
            colorTween.AddChangeListener(renderer.SetColor);
            m_ColorTweenRunner.StartTween(colorTween);
        }

        public virtual void FadeAlpha(float alpha, float duration, bool ignoreTimeScale)
        {
            FadeColour(new Color(0f, 0f, 0f, alpha), duration, ignoreTimeScale, true, false);
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            CacheCanvas();
            CanvasGraphicRegistry.RegisterGraphic(canvas, this);
            if (s_WhiteTexture == null)
                s_WhiteTexture = Texture2D.whiteTexture;
            MarkAllDirty();
        }

        protected override void OnDisable()
        {
            CanvasGraphicRegistry.UnregisterGraphic(canvas, this);
            CanvasRebuildRegistry.UnregisterFromRebuild(this);
            if (canvasRenderer != null)
                canvasRenderer.Clear();
            LayoutRebuildTask.RequestRebuild(rectTransform);
            base.OnDisable();
        }

        protected override void OnRectTransformDimensionsChange()
        {
            if (!gameObject.activeInHierarchy)
                return;
            // Inside the layout pass the layout is what changed the size: only the mesh follows.
            MarkGeometryDirty();
            if (!CanvasRebuildRegistry.IsRebuildingLayout())
                MarkLayoutDirty();
        }

        protected override void OnBeforeTransformParentChanged()
        {
            CanvasGraphicRegistry.UnregisterGraphic(canvas, this);
            LayoutRebuildTask.RequestRebuild(rectTransform);
        }

        protected override void OnTransformParentChanged()
        {
            base.OnTransformParentChanged();
            m_Canvas = null;
            if (!IsLive())
                return;
            CacheCanvas();
            CanvasGraphicRegistry.RegisterGraphic(canvas, this);
            MarkAllDirty();
        }

        protected override void OnCanvasHierarchyChanged()
        {
            Canvas previous = m_Canvas;
            m_Canvas = null;
            if (!IsLive())
                return;
            CacheCanvas();
            if (previous != m_Canvas)
            {
                CanvasGraphicRegistry.UnregisterGraphic(previous, this);
                if (IsLive())
                    CanvasGraphicRegistry.RegisterGraphic(canvas, this);
            }
        }

        protected override void OnDidApplyAnimationProperties()
        {
            MarkAllDirty();
        }
    }
}
