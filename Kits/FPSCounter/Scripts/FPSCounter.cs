using System;
using KestuEngine;
using KestuEngine.Events;
using KestuEngine.SceneManagement;

namespace FPSCounterKit
{
    // The counter object: one per application, holding the frame-rate, memory and
    // device-information counters and the options of their labels. Readings come from the
    // engine's unscaled frame time, the cameras' render callbacks and its memory statistics.
    // Labels are not drawn by this stand-in; the look options are kept for a drawing layer.
    public class FPSCounter : MonoBehaviour
    {
        public const string ObjectName = "FPS Counter";
        public const int BackQuote = 96;
        // The left and right key codes of each modifier.
        public const int RightShift = 303, LeftShift = 304, RightControl = 305, LeftControl = 306, RightAlt = 307, LeftAlt = 308;

        public static FPSCounter Instance { get; private set; }

        public readonly FrameRateCounter fpsCounter = new FrameRateCounter();
        public readonly MemoryCounter memoryCounter = new MemoryCounter();
        public readonly DeviceInfoCounter deviceInfoCounter = new DeviceInfoCounter();

        // Written straight by the options screen.
        public KeyCode hotKey = (KeyCode)BackQuote;
        public bool hotKeyCtrl;
        public bool hotKeyShift;
        public bool hotKeyAlt;
        // Two circles drawn with a finger switch the counter: heard where labels are drawn.
        public bool circleGesture;

        [SerializeField] bool keepAlive = true;
        [SerializeField] OperationMode operationMode = OperationMode.Normal;
        [SerializeField] bool forceFrameRate;
        [SerializeField] int forcedFrameRate = -1;
        [SerializeField] bool pixelPerfect = true;
        [SerializeField] bool autoScale;
        [SerializeField] float scaleFactor = 1f;
        [SerializeField] int fontSize = 14;
        [SerializeField] Vector2 anchorsOffset = new Vector2(5f, 5f);
        [SerializeField] float lineSpacing = 1f;
        [SerializeField] int countersSpacing;
        [SerializeField] bool background = true;
        [SerializeField] Color backgroundColor = new Color(0f, 0f, 0f, 0.5f);
        [SerializeField] int backgroundPadding = 5;
        [SerializeField] bool shadow;
        [SerializeField] Color shadowColor = new Color(0f, 0f, 0f, 0.5f);
        [SerializeField] bool outline;
        [SerializeField] Color outlineColor = new Color(0f, 0f, 0f, 0.5f);

        int frameRateBefore;
        bool frameRateForced;
        Camera.CameraCallback preCull;
        Camera.CameraCallback postRender;
        EventAction<Scene, LoadSceneMode> sceneLoaded;

        // The counter of the scene, made on an object of its own when there is none.
        public static FPSCounter AddToScene()
        {
            if (Instance != null)
                return Instance;
            return new GameObject(ObjectName).AddComponent<FPSCounter>();
        }

        static bool Playing { get { return Application.isPlaying; } }

        public bool KeepAlive { get { return keepAlive; } }

        public OperationMode OperationMode
        {
            get { return operationMode; }
            set
            {
                if (value == operationMode || !Playing)
                    return;
                if (value < OperationMode.Disabled || value > OperationMode.Normal)
                {
                    Debug.LogErrorFormat(FPSCounterTexts.BadMode, (int)value);
                    return;
                }
                operationMode = value;
            }
        }

        public bool ForceFrameRate
        {
            get { return forceFrameRate; }
            set
            {
                if (value == forceFrameRate || !Playing)
                    return;
                forceFrameRate = value;
                ApplyFrameRate();
            }
        }

        // -1 runs as fast as the device allows.
        public int ForcedFrameRate
        {
            get { return forcedFrameRate; }
            set
            {
                if (value == forcedFrameRate || !Playing)
                    return;
                if (value < -1)
                {
                    Debug.LogErrorFormat(FPSCounterTexts.BadOption, "ForcedFrameRate", value, -1, int.MaxValue);
                    return;
                }
                forcedFrameRate = value;
                ApplyFrameRate();
            }
        }

        public bool PixelPerfect { get { return pixelPerfect; } set { if (value != pixelPerfect && Playing) pixelPerfect = value; } }
        public bool AutoScale { get { return autoScale; } set { if (value != autoScale && Playing) autoScale = value; } }
        public float ScaleFactor { get { return scaleFactor; } set { SetRange(ref scaleFactor, value, 0.1f, 10f, "ScaleFactor"); } }

        public int FontSize { get { return fontSize; } set { SetRange(ref fontSize, value, 1, 100, "FontSize"); } }

        public Vector2 AnchorsOffset
        {
            get { return anchorsOffset; }
            set
            {
                if (value == anchorsOffset || !Playing)
                    return;
                if (!Finite(value.x) || !Finite(value.y))
                {
                    Debug.LogErrorFormat(FPSCounterTexts.BadOption, "AnchorsOffset", value, float.MinValue, float.MaxValue);
                    return;
                }
                anchorsOffset = value;
            }
        }

        public float LineSpacing { get { return lineSpacing; } set { SetRange(ref lineSpacing, value, 0f, 10f, "LineSpacing"); } }

        public int CountersSpacing { get { return countersSpacing; } set { SetRange(ref countersSpacing, value, 0, 10, "CountersSpacing"); } }

        public bool Background { get { return background; } set { if (value != background && Playing) background = value; } }
        public Color BackgroundColor { get { return backgroundColor; } set { SetColor(ref backgroundColor, value); } }

        public int BackgroundPadding { get { return backgroundPadding; } set { SetRange(ref backgroundPadding, value, 0, 50, "BackgroundPadding"); } }

        public bool Shadow { get { return shadow; } set { if (value != shadow && Playing) shadow = value; } }
        public Color ShadowColor { get { return shadowColor; } set { SetColor(ref shadowColor, value); } }
        public bool Outline { get { return outline; } set { if (value != outline && Playing) outline = value; } }
        public Color OutlineColor { get { return outlineColor; } set { SetColor(ref outlineColor, value); } }

        static bool Finite(float v)
        {
            return !float.IsNaN(v) && !float.IsInfinity(v);
        }

        static void SetRange(ref float field, float value, float min, float max, string option)
        {
            if (value == field || !Playing)
                return;
            if (!(value >= min && value <= max))
            {
                Debug.LogErrorFormat(FPSCounterTexts.BadOption, option, value, min, max);
                return;
            }
            field = value;
        }

        static void SetRange(ref int field, int value, int min, int max, string option)
        {
            float kept = field;
            SetRange(ref kept, value, min, max, option);
            field = (int)kept;
        }

        static void SetColor(ref Color field, Color value)
        {
            if (value == field || !Playing)
                return;
            if (!Finite(value.r) || !Finite(value.g) || !Finite(value.b) || !Finite(value.a))
            {
                Debug.LogErrorFormat(FPSCounterTexts.BadOption, "Color", value, 0, 1);
                return;
            }
            field = value;
        }

        void ApplyFrameRate()
        {
            if (forceFrameRate)
            {
                if (!frameRateForced)
                    frameRateBefore = Application.targetFrameRate;
                frameRateForced = true;
                Application.targetFrameRate = forcedFrameRate;
            }
            else if (frameRateForced)
            {
                frameRateForced = false;
                Application.targetFrameRate = frameRateBefore;
            }
        }

        void Awake()
        {
            if (Instance != null && Instance != this)
            {
                Destroy(this);
                return;
            }
            Instance = this;
            if (keepAlive && transform.parent == null)
                DontDestroyOnLoad(gameObject);
            ApplyFrameRate();
        }

        void OnEnable()
        {
            if (Instance != this)
                return;
            preCull = camera => fpsCounter.BeginRender(Time.realtimeSinceStartup);
            postRender = camera => fpsCounter.EndRender(Time.realtimeSinceStartup);
            sceneLoaded = (scene, mode) => fpsCounter.OnSceneLoaded();
            Camera.onPreCull += preCull;
            Camera.onPostRender += postRender;
            SceneManager.sceneLoaded += sceneLoaded;
        }

        void OnDisable()
        {
            if (preCull == null)
                return;
            Camera.onPreCull -= preCull;
            Camera.onPostRender -= postRender;
            SceneManager.sceneLoaded -= sceneLoaded;
            preCull = null;
            postRender = null;
            sceneLoaded = null;
        }

        void OnDestroy()
        {
            if (Instance != this)
                return;
            Instance = null;
            if (frameRateForced)
                Application.targetFrameRate = frameRateBefore;
        }

        bool HotKeyPressed()
        {
            if ((int)hotKey == 0 || !Input.GetKeyDown(hotKey))
                return false;
            if (hotKeyCtrl && !Input.GetKey((KeyCode)LeftControl) && !Input.GetKey((KeyCode)RightControl))
                return false;
            if (hotKeyAlt && !Input.GetKey((KeyCode)LeftAlt) && !Input.GetKey((KeyCode)RightAlt))
                return false;
            if (hotKeyShift && !Input.GetKey((KeyCode)LeftShift) && !Input.GetKey((KeyCode)RightShift))
                return false;
            return true;
        }

        void Update()
        {
            if (HotKeyPressed())
                operationMode = operationMode == OperationMode.Disabled ? OperationMode.Normal : OperationMode.Disabled;
            if (operationMode == OperationMode.Disabled)
                return;
            float dt = Time.unscaledDeltaTime;
            fpsCounter.Tick(dt);
            memoryCounter.Tick(dt);
        }
    }
}
