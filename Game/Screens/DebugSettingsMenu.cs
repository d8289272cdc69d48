using System;
using FPSCounterKit;
using KestuEngine;

// The developer screen: five tabs editing, live, the frame-rate counter kit's options and the
// main camera's background colour, and the counter's readings below them. Every pass reads each
// option from the kit and writes the control's result back.
public class DebugSettingsMenu : MonoBehaviour
{
    public const int BackQuote = 96;
    public const string SliderFormat = "0.##";

    public int selectedTab;
    // The game's look: one-pixel rims around flat centres, nine-sliced by the default skin's
    // borders of 1, so the layout stays the default skin's. Without them the screen draws with
    // the default skin.
    public Texture2D panelTexture;
    public Texture2D buttonTexture;
    public Texture2D buttonHoverTexture;
    public Texture2D buttonActiveTexture;
    public Texture2D sliderTexture;
    public Texture2D thumbTexture;
    [NonSerialized] GUISkin gameSkin;

    static readonly Color s_TextColor = new Color(0.93f, 0.91f, 1f, 1f);
    static readonly Color s_PressedTextColor = new Color(0.14f, 0.19f, 0.35f, 1f);
    public string[] tabNames;
    [NonSerialized] public FrameRateLevel lastFpsLevel;

    static readonly string[] s_ModeNames = {GameTexts.DebugModeDisabled, GameTexts.DebugModeBackground, GameTexts.DebugModeNormal};
    static readonly string[] s_HotKeyNames = {GameTexts.DebugHotKeyNone, GameTexts.DebugHotKeyBackQuote};
    static readonly string[] s_StyleNames = {GameTexts.DebugStyleNormal, GameTexts.DebugStyleBold, GameTexts.DebugStyleItalic, GameTexts.DebugStyleBoldItalic};
    static readonly string[] s_AnchorNames = {
        GameTexts.DebugAnchorUpperLeft, GameTexts.DebugAnchorUpperRight, GameTexts.DebugAnchorLowerLeft,
        GameTexts.DebugAnchorLowerRight, GameTexts.DebugAnchorUpperCenter, GameTexts.DebugAnchorLowerCenter,
    };

    public DebugSettingsMenu()
    {
        tabNames = new[] {GameTexts.DebugTabGeneral, GameTexts.DebugTabLook, GameTexts.DebugTabFrameRate, GameTexts.DebugTabMemory, GameTexts.DebugTabDevice};
    }

    // Never unsubscribed: the counter lives as long as the screen.
    void Start()
    {
        FPSCounter.AddToScene().fpsCounter.OnFpsLevelChange += OnFpsLevelChanged;
    }

    public void OnFpsLevelChanged(FrameRateLevel level)
    {
        lastFpsLevel = level;
    }

    void OnGUI()
    {
        FPSCounter kit = FPSCounter.Instance;
        if (kit == null)
            return;
        var area = new Rect(40f, 150f, Screen.width - 80f, Screen.height - 80f);
        GUISkin skin = GameSkin();
        if (skin != null)
        {
            GUI.skin = skin;
            // The panel behind the controls, its rim just outside their margins and on the screen.
            GUI.Box(new Rect(area.x - 12f, area.y - 12f, area.width + 24f, Mathf.Min(area.height + 24f, Screen.height - area.y)), GUIContent.none, skin.box);
        }
        GUILayout.BeginArea(area);
        var style = new GUIStyle(GUI.skin.label);
        style.richText = true;
        var titleStyle = new GUIStyle(style);
        titleStyle.alignment = TextAnchor.UpperCenter;
        GUILayout.Label(GameTexts.DebugTitle, titleStyle);
        selectedTab = GUILayout.Toolbar(selectedTab, tabNames);
        if (selectedTab >= 0 && selectedTab <= 4)
        {
            GUILayout.Space(10f);
            switch (selectedTab)
            {
                case 0: GeneralPage(kit); break;
                case 1: LookPage(kit); break;
                case 2: FrameRatePage(kit.fpsCounter); break;
                case 3: MemoryPage(kit.memoryCounter); break;
                default: DevicePage(kit.deviceInfoCounter); break;
            }
        }
        else
        {
            GUILayout.Label(GameTexts.DebugNoSuchTab);
        }
        GUILayout.Space(5f);
        GUILayout.Label(GameTexts.DebugReadings, style);
        GUILayout.BeginHorizontal();
        GUILayout.BeginVertical(GUILayout.ExpandWidth(true), GUILayout.MinWidth(300f));
        GUILayout.Label(FrameRateSummary(kit.fpsCounter));
        GUILayout.Label(MemorySummary(kit.memoryCounter));
        GUILayout.EndVertical();
        if (kit.deviceInfoCounter.Enabled)
            GUILayout.Label(GameTexts.DebugDeviceOpen + kit.deviceInfoCounter.LastValue + GameTexts.DebugDeviceClose);
        GUILayout.EndHorizontal();
        GUILayout.EndArea();
    }

    // Made once, in a GUI pass, from copies of the default skin's styles.
    GUISkin GameSkin()
    {
        if (gameSkin != null || panelTexture == null || buttonTexture == null)
            return gameSkin;
        GUISkin standard = GUI.skin;
        gameSkin = ScriptableObject.CreateInstance<GUISkin>();
        gameSkin.box = Styled(standard.box, panelTexture, panelTexture, panelTexture, s_TextColor);
        gameSkin.button = Styled(standard.button, buttonTexture, buttonHoverTexture, buttonActiveTexture, s_TextColor);
        gameSkin.toggle = Styled(standard.toggle, buttonTexture, buttonHoverTexture, buttonActiveTexture, s_TextColor);
        gameSkin.label = Styled(standard.label, null, null, null, s_TextColor);
        gameSkin.horizontalSlider = Styled(standard.horizontalSlider, sliderTexture, sliderTexture, sliderTexture, s_TextColor);
        gameSkin.horizontalSliderThumb = Styled(standard.horizontalSliderThumb, thumbTexture, thumbTexture, thumbTexture, s_TextColor);
        return gameSkin;
    }

    static GUIStyle Styled(GUIStyle standard, Texture2D normal, Texture2D hover, Texture2D active, Color text)
    {
        var style = new GUIStyle(standard);
        if (normal != null)
            style.normal.background = normal;
        if (hover != null)
            style.hover.background = hover;
        if (active != null)
            style.active.background = active;
        style.normal.textColor = text;
        style.hover.textColor = text;
        style.active.textColor = active != null ? s_PressedTextColor : text;
        return style;
    }

    public string FrameRateSummary(FrameRateCounter fps)
    {
        return string.Format(GameTexts.DebugFrameRateSummary, fps.LastValue, fps.LastMillisecondsValue, fps.LastAverageValue,
            fps.LastAverageMillisecondsValue, fps.LastMinimumValue, fps.LastMinMillisecondsValue, fps.LastMaximumValue,
            fps.LastMaxMillisecondsValue, fps.LastRenderValue, fps.CurrentFpsLevel, lastFpsLevel);
    }

    public static string MemorySummary(MemoryCounter memory)
    {
        double scale = memory.Precise ? 1.0 / MemoryCounter.BytesInMegabyte : 1.0;
        return string.Format(GameTexts.DebugMemorySummary, memory.LastTotalValue * scale, memory.LastAllocatedValue * scale,
            memory.LastMonoValue * scale, memory.LastGfxValue * scale);
    }

    void GeneralPage(FPSCounter kit)
    {
        GUILayout.BeginHorizontal();
        GUILayout.Label(GameTexts.DebugOperationMode, GUILayout.MaxWidth(100f));
        int mode = GUILayout.Toolbar((int)kit.OperationMode, s_ModeNames);
        if (GUI.changed)
            kit.OperationMode = (OperationMode)mode;
        GUILayout.EndHorizontal();

        GUILayout.BeginHorizontal();
        GUILayout.Label(GameTexts.DebugHotKey, GUILayout.MaxWidth(100f));
        int shown = (int)kit.hotKey == BackQuote ? 1 : (int)kit.hotKey;
        int hotKey = GUILayout.Toolbar(shown, s_HotKeyNames);
        kit.hotKey = hotKey == 1 ? (KeyCode)BackQuote : KeyCode.None;
        kit.circleGesture = GUILayout.Toggle(kit.circleGesture, GameTexts.DebugCircleGesture, GUILayout.ExpandWidth(false));
        GUILayout.EndHorizontal();

        GUILayout.BeginHorizontal();
        GUILayout.Label(GameTexts.DebugModifiers);
        GUI.enabled = (int)kit.hotKey != 0;
        kit.hotKeyCtrl = GUILayout.Toggle(kit.hotKeyCtrl, GameTexts.DebugControl);
        GUILayout.Space(10f);
        kit.hotKeyAlt = GUILayout.Toggle(kit.hotKeyAlt, GameTexts.DebugAlt);
        GUILayout.Space(10f);
        kit.hotKeyShift = GUILayout.Toggle(kit.hotKeyShift, GameTexts.DebugShift);
        GUI.enabled = true;
        GUILayout.EndHorizontal();

        GUILayout.Label(GameTexts.DebugKeepAlive + kit.KeepAlive);

        GUILayout.BeginHorizontal();
        kit.ForceFrameRate = GUILayout.Toggle(kit.ForceFrameRate, GameTexts.DebugForceFrameRate, GUILayout.Width(100f));
        kit.ForcedFrameRate = (int)SliderRow(kit.ForcedFrameRate, -1f, 100f);
        GUILayout.EndHorizontal();
    }

    void LookPage(FPSCounter kit)
    {
        GUILayout.BeginHorizontal();
        kit.PixelPerfect = GUILayout.Toggle(kit.PixelPerfect, GameTexts.DebugPixelPerfect, GUILayout.Width(100f));
        kit.AutoScale = GUILayout.Toggle(kit.AutoScale, GameTexts.DebugAutoScale, GUILayout.Width(100f));
        GUILayout.Label(GameTexts.DebugScale);
        GUILayout.Space(5f);
        kit.ScaleFactor = SliderRow(kit.ScaleFactor, 0.1f, 10f);
        GUILayout.Space(30f);
        GUILayout.Label(GameTexts.DebugFontSize);
        GUILayout.Space(5f);
        kit.FontSize = (int)SliderRow(kit.FontSize, 1f, 100f);
        GUILayout.EndHorizontal();

        Vector2 offset = kit.AnchorsOffset;
        int x, y;
        PairRow(GameTexts.DebugOffset, (int)offset.x, (int)offset.y, out x, out y);
        kit.AnchorsOffset = new Vector2(x, y);

        GUILayout.BeginHorizontal();
        GUILayout.Label(GameTexts.DebugLineSpacing);
        GUILayout.Space(5f);
        kit.LineSpacing = SliderRow(kit.LineSpacing, 0f, 10f);
        GUILayout.Space(30f);
        GUILayout.Label(GameTexts.DebugCountersSpacing);
        GUILayout.Space(5f);
        kit.CountersSpacing = (int)SliderRow(kit.CountersSpacing, 0f, 10f);
        GUILayout.EndHorizontal();

        GUILayout.BeginHorizontal();
        kit.Background = GUILayout.Toggle(kit.Background, GameTexts.DebugBackground, GUILayout.Width(100f));
        GUILayout.Space(5f);
        GUI.enabled = kit.Background;
        kit.BackgroundColor = ColorRow(GameTexts.DebugColor, kit.BackgroundColor);
        GUILayout.Label(GameTexts.DebugPadding, GUILayout.Width(60f));
        kit.BackgroundPadding = (int)SliderRow(kit.BackgroundPadding, 0f, 50f);
        GUI.enabled = true;
        GUILayout.EndHorizontal();

        GUILayout.BeginHorizontal();
        kit.Shadow = GUILayout.Toggle(kit.Shadow, GameTexts.DebugShadow, GUILayout.Width(100f));
        GUILayout.Space(5f);
        GUI.enabled = kit.Shadow;
        kit.ShadowColor = ColorRow(GameTexts.DebugColor, kit.ShadowColor);
        GUI.enabled = true;
        GUILayout.EndHorizontal();

        GUILayout.BeginHorizontal();
        kit.Outline = GUILayout.Toggle(kit.Outline, GameTexts.DebugOutline, GUILayout.Width(100f));
        GUILayout.Space(5f);
        GUI.enabled = kit.Outline;
        kit.OutlineColor = ColorRow(GameTexts.DebugColor, kit.OutlineColor);
        GUI.enabled = true;
        GUILayout.EndHorizontal();

        Camera camera = Camera.main;
        GUILayout.BeginHorizontal();
        GUILayout.Space(5f);
        if (camera != null)
            camera.backgroundColor = ColorRow(GameTexts.DebugCameraBackground, camera.backgroundColor);
        GUILayout.EndHorizontal();
    }

    void CounterRows(CounterBase counter, bool interval)
    {
        GUILayout.BeginHorizontal();
        counter.Enabled = GUILayout.Toggle(counter.Enabled, GameTexts.DebugEnabled);
        GUILayout.Label(GameTexts.DebugStyle, GUILayout.Width(35f));
        counter.Style = (FontStyle)GUILayout.Toolbar((int)counter.Style, s_StyleNames);
        GUILayout.Label(GameTexts.DebugExtraText, GUILayout.Width(70f));
        if (GUILayout.Button(GameTexts.DebugSetExtraText, GUILayout.ExpandWidth(false)))
            counter.ExtraText = GameTexts.DebugExtraTextValue;
        if (GUILayout.Button(GameTexts.DebugClearExtraText, GUILayout.ExpandWidth(false)))
            counter.ExtraText = "";
        GUILayout.EndHorizontal();

        GUILayout.BeginHorizontal();
        GUILayout.Space(10f);
        counter.Anchor = (LabelAnchor)GUILayout.Toolbar((int)counter.Anchor, s_AnchorNames);
        GUILayout.EndHorizontal();

        if (!interval)
            return;
        GUILayout.BeginHorizontal();
        GUILayout.Label(GameTexts.DebugInterval, GUILayout.Width(100f));
        counter.UpdateInterval = SliderRow(counter.UpdateInterval, 0.1f, 10f);
        GUILayout.EndHorizontal();
    }

    void FrameRatePage(FrameRateCounter fps)
    {
        CounterRows(fps, true);
        fps.Milliseconds = GUILayout.Toggle(fps.Milliseconds, GameTexts.DebugMilliseconds);

        GUILayout.BeginHorizontal();
        fps.Average = GUILayout.Toggle(fps.Average, GameTexts.DebugAverage, GUILayout.Width(100f));
        if (fps.Average)
        {
            GUILayout.Label(GameTexts.DebugSamples);
            fps.AverageSamples = (int)SliderRow(fps.AverageSamples, 0f, 100f);
            GUILayout.Space(10f);
            fps.AverageMilliseconds = GUILayout.Toggle(fps.AverageMilliseconds, GameTexts.DebugMilliseconds);
            fps.AverageNewLine = GUILayout.Toggle(fps.AverageNewLine, GameTexts.DebugNewLine);
            fps.resetAverageOnNewScene = GUILayout.Toggle(fps.resetAverageOnNewScene, GameTexts.DebugResetOnLoad);
            if (GUILayout.Button(GameTexts.DebugReset))
                fps.ResetAverage();
        }
        GUILayout.EndHorizontal();

        GUILayout.BeginHorizontal();
        fps.MinMax = GUILayout.Toggle(fps.MinMax, GameTexts.DebugMinMax, GUILayout.Width(100f));
        if (fps.MinMax)
        {
            GUILayout.Label(GameTexts.DebugSkip);
            fps.minMaxIntervalsToSkip = (int)SliderRow(fps.minMaxIntervalsToSkip, 0f, 10f);
            GUILayout.Space(10f);
            fps.MinMaxMilliseconds = GUILayout.Toggle(fps.MinMaxMilliseconds, GameTexts.DebugMilliseconds);
            fps.MinMaxTwoLines = GUILayout.Toggle(fps.MinMaxTwoLines, GameTexts.DebugTwoLines);
            fps.MinMaxNewLine = GUILayout.Toggle(fps.MinMaxNewLine, GameTexts.DebugNewLine);
            fps.resetMinMaxOnNewScene = GUILayout.Toggle(fps.resetMinMaxOnNewScene, GameTexts.DebugResetOnLoad);
            if (GUILayout.Button(GameTexts.DebugReset))
                fps.ResetMinMax();
        }
        GUILayout.EndHorizontal();

        GUILayout.BeginHorizontal();
        fps.Render = GUILayout.Toggle(fps.Render, GameTexts.DebugRender, GUILayout.Width(100f));
        if (fps.Render)
            fps.RenderNewLine = GUILayout.Toggle(fps.RenderNewLine, GameTexts.DebugNewLine);
        GUILayout.EndHorizontal();
    }

    void MemoryPage(MemoryCounter memory)
    {
        CounterRows(memory, true);
        GUILayout.BeginHorizontal();
        GUILayout.BeginVertical();
        memory.Precise = GUILayout.Toggle(memory.Precise, GameTexts.DebugPrecise);
        memory.Total = GUILayout.Toggle(memory.Total, GameTexts.DebugTotal);
        GUILayout.EndVertical();
        GUILayout.BeginVertical();
        memory.Allocated = GUILayout.Toggle(memory.Allocated, GameTexts.DebugAllocated);
        memory.MonoUsage = GUILayout.Toggle(memory.MonoUsage, GameTexts.DebugManaged);
        memory.Gfx = GUILayout.Toggle(memory.Gfx, GameTexts.DebugGraphics);
        GUILayout.EndVertical();
        GUILayout.EndHorizontal();
    }

    static bool ItemRow(bool item, string label, ref bool newLine)
    {
        GUILayout.BeginHorizontal();
        item = GUILayout.Toggle(item, label, GUILayout.Width(150f));
        newLine = GUILayout.Toggle(newLine, GameTexts.DebugNewLine);
        GUILayout.EndHorizontal();
        return item;
    }

    void DevicePage(DeviceInfoCounter device)
    {
        CounterRows(device, false);
        bool newLine;
        GUILayout.BeginHorizontal();
        GUILayout.BeginVertical();
        device.Platform = GUILayout.Toggle(device.Platform, GameTexts.DebugPlatform);
        newLine = device.CpuModelNewLine;
        device.CpuModel = ItemRow(device.CpuModel, GameTexts.DebugCpu, ref newLine);
        device.CpuModelNewLine = newLine;
        newLine = device.GpuModelNewLine;
        device.GpuModel = ItemRow(device.GpuModel, GameTexts.DebugGpu, ref newLine);
        device.GpuModelNewLine = newLine;
        GUILayout.EndVertical();
        GUILayout.BeginVertical();
        newLine = device.GpuApiNewLine;
        device.GpuApi = ItemRow(device.GpuApi, GameTexts.DebugGpuApi, ref newLine);
        device.GpuApiNewLine = newLine;
        newLine = device.GpuSpecNewLine;
        device.GpuSpec = ItemRow(device.GpuSpec, GameTexts.DebugGpuVersion, ref newLine);
        device.GpuSpecNewLine = newLine;
        newLine = device.RamSizeNewLine;
        device.RamSize = ItemRow(device.RamSize, GameTexts.DebugRam, ref newLine);
        device.RamSizeNewLine = newLine;
        GUILayout.EndVertical();
        GUILayout.BeginVertical();
        newLine = device.ScreenDataNewLine;
        device.ScreenData = ItemRow(device.ScreenData, GameTexts.DebugScreen, ref newLine);
        device.ScreenDataNewLine = newLine;
        newLine = device.DeviceModelNewLine;
        device.DeviceModel = ItemRow(device.DeviceModel, GameTexts.DebugModel, ref newLine);
        device.DeviceModelNewLine = newLine;
        GUILayout.EndVertical();
        GUILayout.EndHorizontal();
    }

    // A slider with its value beside it. Integer options pass their value as a float and
    // truncate the result.
    public static float SliderRow(float value, float min, float max)
    {
        GUILayout.BeginHorizontal();
        GUILayout.BeginVertical();
        GUILayout.Space(8f);
        float result = GUILayout.HorizontalSlider(value, min, max);
        GUILayout.EndVertical();
        GUILayout.Space(10f);
        GUILayout.Label(result.ToString(SliderFormat), GUILayout.ExpandWidth(false));
        GUILayout.EndHorizontal();
        return result;
    }

    public static void PairRow(string label, int x, int y, out int resultX, out int resultY)
    {
        GUILayout.BeginHorizontal();
        GUILayout.Label(label, GUILayout.ExpandWidth(false));
        GUILayout.Space(5f);
        GUILayout.Label(GameTexts.DebugX, GUILayout.Width(20f));
        resultX = (int)SliderRow(x, 0f, 100f);
        GUILayout.Space(30f);
        GUILayout.Label(GameTexts.DebugY, GUILayout.Width(20f));
        resultY = (int)SliderRow(y, 0f, 100f);
        GUILayout.EndHorizontal();
    }

    // The alpha is kept as it was.
    public static Color ColorRow(string label, Color color)
    {
        GUILayout.BeginHorizontal();
        GUILayout.Label(label, GUILayout.ExpandWidth(false));
        GUILayout.Label(GameTexts.DebugRed, GUILayout.Width(20f));
        float r = SliderRow(color.r, 0f, 1f);
        GUILayout.Label(GameTexts.DebugGreen, GUILayout.Width(20f));
        float g = SliderRow(color.g, 0f, 1f);
        GUILayout.Label(GameTexts.DebugBlue, GUILayout.Width(20f));
        float b = SliderRow(color.b, 0f, 1f);
        GUILayout.EndHorizontal();
        return new Color(r, g, b, color.a);
    }
}
