using System;

namespace KestuEngine.UI
{
    // Decides the scale factor and the reference pixels per unit of the root canvas on its game
    // object every frame: a fixed factor, the screen against a reference resolution, or the
    // screen's physical density. A world-space canvas gets a fixed pair.
    [AddComponentMenu("Layout/Canvas Scaler")]
    public class CanvasScaler : UIComponentBehaviour
    {
        public enum CanvasScaleMode { FixedPixelSize = 0, ScaleToScreenSize = 1, FixedPhysicalSize = 2 }
        public enum ScreenMatchMode { BlendWidthHeight = 0, ExpandCanvas = 1, ShrinkCanvas = 2 }
        public enum PhysicalUnit { Centimeters = 0, Millimeters = 1, Inches = 2, Points = 3, Picas = 4 }

        const float kLogBase = 2f;
        static readonly float[] s_UnitsPerInch = {2.54f, 25.4f, 1f, 72f, 6f};

        [Tooltip("Determines how UI elements in the Canvas are scaled.")]
        [SerializeField] CanvasScaleMode m_ScaleMode = CanvasScaleMode.FixedPixelSize;
        [Tooltip("If a sprite has this 'Pixels Per Unit' setting, then one pixel in the sprite will cover one unit in the UI.")]
        [SerializeField] protected float m_ReferencePixelsPerUnit = 100f;
        [Tooltip("Scales all UI elements in the Canvas by this factor.")]
        [SerializeField] protected float m_ScaleFactor = 1f;
        [Tooltip("The resolution the UI layout is designed for. If the screen resolution is larger, the UI will be scaled up, and if it's smaller, the UI will be scaled down. This is done in accordance with the Screen Match Mode.")]
        [SerializeField] protected Vector2 m_ReferenceResolution = new Vector2(800f, 600f);
        [Tooltip("A mode used to scale the canvas area if the aspect ratio of the current resolution doesn't fit the reference resolution.")]
        [SerializeField] protected ScreenMatchMode m_ScreenMatchMode = ScreenMatchMode.BlendWidthHeight;
        [Tooltip("Determines if the scaling is using the width or height as reference, or a mix in between.")]
        [Range(0f, 1f)]
        [SerializeField] protected float m_MatchWidthOrHeight = 0f;
        [Tooltip("The physical unit to specify positions and sizes in.")]
        [SerializeField] protected PhysicalUnit m_PhysicalUnit = PhysicalUnit.Points;
        [Tooltip("The DPI to assume if the screen DPI is not known.")]
        [SerializeField] protected float m_FallbackScreenDPI = 96f;
        [Tooltip("The pixels per inch to use for sprites that have a 'Pixels Per Unit' setting that matches the 'Reference Pixels Per Unit' setting.")]
        [SerializeField] protected float m_DefaultSpriteDPI = 96f;
        [Tooltip("The amount of pixels per unit to use for dynamically created bitmaps in the UI, such as Text.")]
        [SerializeField] protected float m_DynamicPixelsPerUnit = 1f;

        [NonSerialized] Canvas m_Canvas;
        [NonSerialized] float m_LastPushedScale = 1f;
        [NonSerialized] float m_LastPushedReferencePixelsPerUnit = 100f;

        protected CanvasScaler()
        {
        }

        // No setter recomputes: the next frame's scaling picks the change up.
        public CanvasScaleMode scaleMode { get { return m_ScaleMode; } set { m_ScaleMode = value; } }
        public float referencePixelsPerUnit { get { return m_ReferencePixelsPerUnit; } set { m_ReferencePixelsPerUnit = value; } }
        public float scaleFactor { get { return m_ScaleFactor; } set { m_ScaleFactor = Mathf.Max(0.01f, value); } }
        public ScreenMatchMode screenMatchMode { get { return m_ScreenMatchMode; } set { m_ScreenMatchMode = value; } }
        public float matchWidthOrHeight { get { return m_MatchWidthOrHeight; } set { m_MatchWidthOrHeight = value; } }
        public PhysicalUnit physicalUnit { get { return m_PhysicalUnit; } set { m_PhysicalUnit = value; } }
        public float fallbackScreenDPI { get { return m_FallbackScreenDPI; } set { m_FallbackScreenDPI = value; } }
        public float defaultSpriteDPI { get { return m_DefaultSpriteDPI; } set { m_DefaultSpriteDPI = Mathf.Max(1f, value); } }
        public float dynamicPixelsPerUnit { get { return m_DynamicPixelsPerUnit; } set { m_DynamicPixelsPerUnit = value; } }

        // A component too close to 0 keeps its sign at magnitude 0.00001 (exactly 0 turns
        // positive), so the screen ratios never divide by 0.
        public Vector2 referenceResolution
        {
            get { return m_ReferenceResolution; }
            set
            {
                const float kMinimum = 0.00001f;
                m_ReferenceResolution = value;
                for (int axis = 0; axis < 2; axis++)
                {
                    float component = m_ReferenceResolution[axis];
                    if (component > -kMinimum && component < kMinimum)
                        m_ReferenceResolution[axis] = component < 0f ? -kMinimum : kMinimum;
                }
            }
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            m_Canvas = GetComponent<Canvas>();
            ApplyScaling();
        }

        protected virtual void Update()
        {
            ApplyScaling();
        }

        protected override void OnDisable()
        {
            PushScaleFactor(1f);
            PushReferencePixelsPerUnit(100f);
            base.OnDisable();
        }

        protected virtual void ApplyScaling()
        {
            if (m_Canvas == null || !m_Canvas.isRootCanvas)
                return;
            if (m_Canvas.renderMode == RenderMode.WorldSpace)
            {
                ApplyWorldSpaceScaling();
                return;
            }
            switch (m_ScaleMode)
            {
                case CanvasScaleMode.FixedPixelSize: ApplyFixedPixelScaling(); break;
                case CanvasScaleMode.ScaleToScreenSize: ApplyScreenSizeScaling(); break;
                case CanvasScaleMode.FixedPhysicalSize: ApplyPhysicalSizeScaling(); break;
            }
        }

        protected virtual void ApplyWorldSpaceScaling()
        {
            PushScaleFactor(m_DynamicPixelsPerUnit);
            PushReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
        }

        protected virtual void ApplyFixedPixelScaling()
        {
            PushScaleFactor(m_ScaleFactor);
            PushReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
        }

        // Width and height are blended in log space, so a match of 0.5 is the geometric mean.
        protected virtual void ApplyScreenSizeScaling()
        {
            var screenSize = new Vector2(Screen.width, Screen.height);
            int display = m_Canvas.targetDisplay;
            if (display > 0 && display < Display.displays.Length)
            {
                Display target = Display.displays[display];
                screenSize = new Vector2(target.renderingWidth, target.renderingHeight);
            }
            float widthScale = screenSize.x / m_ReferenceResolution.x;
            float heightScale = screenSize.y / m_ReferenceResolution.y;
            float factor = 0f;
            switch (m_ScreenMatchMode)
            {
                case ScreenMatchMode.BlendWidthHeight:
                    float logWidth = (float)Math.Log(widthScale, kLogBase);
                    float logHeight = (float)Math.Log(heightScale, kLogBase);
                    float blended = Mathf.Lerp(logWidth, logHeight, m_MatchWidthOrHeight);
                    factor = Mathf.Pow(kLogBase, blended);
                    break;
                case ScreenMatchMode.ExpandCanvas:
                    factor = Mathf.Min(widthScale, heightScale);
                    break;
                case ScreenMatchMode.ShrinkCanvas:
                    factor = Mathf.Max(widthScale, heightScale);
                    break;
            }
            PushScaleFactor(factor);
            PushReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
        }

        protected virtual void ApplyPhysicalSizeScaling()
        {
            float dpi = Screen.dpi;
            if (dpi == 0f)
                dpi = m_FallbackScreenDPI;
            int unit = (int)m_PhysicalUnit;
            float target = unit >= 0 && unit < s_UnitsPerInch.Length ? s_UnitsPerInch[unit] : 1f;
            PushScaleFactor(dpi / target);
            PushReferencePixelsPerUnit(m_ReferencePixelsPerUnit * target / m_DefaultSpriteDPI);
        }

        // Written only when the scaler's own value changes: a factor set on the canvas elsewhere
        // stays until then.
        protected void PushScaleFactor(float value)
        {
            if (value == m_LastPushedScale)
                return;
            if (m_Canvas != null)
                m_Canvas.scaleFactor = value;
            m_LastPushedScale = value;
        }

        protected void PushReferencePixelsPerUnit(float value)
        {
            if (value == m_LastPushedReferencePixelsPerUnit)
                return;
            if (m_Canvas != null)
                m_Canvas.referencePixelsPerUnit = value;
            m_LastPushedReferencePixelsPerUnit = value;
        }
    }
}
