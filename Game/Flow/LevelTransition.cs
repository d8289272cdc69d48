using System.Globalization;
using KestuEngine;
using KestuEngine.Audio;
using KestuEngine.Events;
using KestuEngine.UI;

// Carries the player from one level scene to the next on unscaled time: the camera slides off
// the level onto a label with the next level's number, the background fades to the next level's
// colour, three mixer parameters blend along the way, the loader loads the scene, an intro
// video may hold the way, and the camera slides back in. The arrows show whether a previous or
// an unlocked next level exists.
public class LevelTransition : MonoBehaviour
{
    const int Idle = 0, SlideOut = 1, Fade = 2, Load = 3, Intro = 4, SlideIn = 5, Finish = 6;

    public LevelLoader levelLoader;
    public KestuEvent onTransitionStart = new KestuEvent();
    public KestuEvent onTransitionEnd = new KestuEvent();
    public ColorSpritePicker backdropPicker;
    public RandomSpritePicker decorPicker;
    public Color[] markedColors = new Color[0];
    public Graphic tintGraphicA;
    public Graphic tintGraphicB;
    public GameObject label;
    public RandomSpritePicker labelSpritePicker;
    public TextMesh labelText;
    public Sprite noLevelSprite;
    public GameObject previousArrow;
    public GameObject nextArrow;
    public AnimationCurve moveCurve = AnimationCurve.EaseInOut(0f, 0f, 1f, 1f);
    public float moveDuration = 1.0f;
    public float markedMoveDuration = 1.0f;
    public float offscreenMargin = 10.0f;
    public float colorDuration = 1.0f;
    public float holdTime = 1.0f;
    public AudioMixer mixer;
    public string mixerParameterA;
    public string mixerParameterB;
    public string mixerParameterC;

    Camera ownCamera;
    Vector3 homePosition;
    Vector3[] offscreenPositions = new Vector3[2];
    int state;
    Vector3 moveFrom;
    Vector3 moveTo;
    float currentMoveDuration;
    float deadline;
    float stateStartTime;
    float transitionStartTime;
    bool forward = true;
    int targetBuildIndex;
    int targetLevel = -1;
    bool loading;
    bool waitingForIntro;
    bool currentIsHome;
    bool targetIsHome;
    bool currentIsMarked;
    bool targetIsMarked;
    float mixerBaseA = 1f;
    float mixerBaseB = 1f;
    float mixerBaseC = 1f;
    Vector2 mixerBlendA;
    Vector2 mixerBlendB;
    Vector2 mixerBlendC;
    Color originalBackground;
    Color backgroundFrom;
    Color backgroundTo;
    LevelManager subscribedTo;

    public static float Now { get { return Time.unscaledTime; } }

    public int State { get { return state; } }
    public int TargetBuildIndex { get { return targetBuildIndex; } }
    public int TargetLevel { get { return targetLevel; } }
    public bool Forward { get { return forward; } }
    public bool IsBusy { get { return loading || waitingForIntro; } }

    public bool CurrentIsHome
    {
        get { return currentIsHome; }
        set { currentIsHome = value; }
    }

    public bool TargetIsHome
    {
        get { return targetIsHome; }
        set { targetIsHome = value; }
    }

    public bool CurrentIsMarked
    {
        get { return currentIsMarked; }
        set { currentIsMarked = value; }
    }

    public bool TargetIsMarked
    {
        get { return targetIsMarked; }
        set
        {
            targetIsMarked = value;
            currentMoveDuration = value ? markedMoveDuration : moveDuration;
        }
    }

    public bool IsMixerBlending { get { return currentIsMarked != targetIsMarked || currentIsHome; } }

    int HomeIndex { get { return levelLoader.FirstSceneIndex; } }

    void Awake()
    {
        ownCamera = GetComponent<Camera>();
        if (ownCamera != null)
            originalBackground = ownCamera.backgroundColor;
        mixerBaseA = ReadBase(mixerParameterA, mixerBaseA);
        mixerBaseB = ReadBase(mixerParameterB, mixerBaseB);
        mixerBaseC = ReadBase(mixerParameterC, mixerBaseC);
    }

    // A parameter that cannot be read keeps the previous gain.
    float ReadBase(string parameter, float previous)
    {
        float decibels;
        if (mixer == null || string.IsNullOrEmpty(parameter) || !mixer.GetFloat(parameter, out decibels))
            return previous;
        return AudioTimeUtil.DecibelToLinear(decibels);
    }

    void Start()
    {
        homePosition = transform.position;
        for (int i = 0; i < 2; i++)
        {
            Vector3 w = ownCamera != null ? ownCamera.ViewportToWorldPoint(new Vector3(i, 0.5f, 0f)) : homePosition;
            float x = i == 0 ? w.x - offscreenMargin / 2f : w.x + offscreenMargin / 2f;
            offscreenPositions[i] = new Vector3(x, w.y, homePosition.z);
        }
        LevelManager manager = LevelManager.Instance;
        if (manager != null)
        {
            manager.LevelEntered += ClearLoading;
            subscribedTo = manager;
        }
        ResetView();
    }

    void OnDestroy()
    {
        if (!ReferenceEquals(subscribedTo, null))
            subscribedTo.LevelEntered -= ClearLoading;
        subscribedTo = null;
    }

    public void ResetView()
    {
        if (label != null)
            label.SetActive(false);
        SetBackground(originalBackground);
        backgroundFrom = originalBackground;
        backgroundTo = originalBackground;
        forward = true;
        currentIsMarked = false;
        currentMoveDuration = moveDuration;
        transform.position = offscreenPositions[0];
        state = Load;
        deadline = Now;
        loading = !levelLoader.IsReady;
    }

    public void Next(bool strict)
    {
        Request(true, strict);
    }

    public void Previous(bool strict)
    {
        Request(false, strict);
    }

    void Request(bool towardsNext, bool strict)
    {
        if (loading || waitingForIntro)
            return;
        if (state != Idle)
        {
            if (!strict)
                return;
            Retarget(towardsNext);
        }
        else
        {
            forward = towardsNext;
            Begin(strict);
            if (!strict)
                return;
        }
        ExtendHold();
    }

    public void GoHome()
    {
        if (loading || waitingForIntro)
            return;
        ResetView();
        targetBuildIndex = HomeIndex;
        LoadTarget(false);
    }

    public void ReloadTarget()
    {
        if (state == Idle && !IsBusy)
            LoadTarget(false);
    }

    public void ExtendHold()
    {
        float until = Now + holdTime;
        if (until > deadline)
            deadline = until;
    }

    // A duration that is not positive (or not a number) is over at once.
    static float Progress(float elapsed, float duration)
    {
        return duration > 0f ? elapsed / duration : 1f;
    }

    public void ClearLoading()
    {
        loading = false;
    }

    public void ClearIntroWait()
    {
        waitingForIntro = false;
    }

    void Begin(bool strict)
    {
        int cur = levelLoader.CurrentBuildIndex;
        if (cur == HomeIndex && levelLoader.SavedLevel != cur)
        {
            StartTransition(levelLoader.SavedLevel);
            return;
        }
        int target = Step(cur, forward, strict);
        StartTransition(target >= 0 ? target : HomeIndex);
    }

    // The loader's next (or previous) index until a scene with a level number, the end (-1), or
    // the first step when not strict. The loader's indices run monotonically to -1.
    int Step(int index, bool towardsNext, bool strict)
    {
        do
        {
            index = towardsNext ? levelLoader.NextIndex(index) : levelLoader.PreviousIndex(index);
        }
        while (index != -1 && strict && LevelOf(index) < 0);
        return index;
    }

    int LevelOf(int buildIndex)
    {
        return SceneLevelParser.LevelFromSceneName(levelLoader.GetScenePath(buildIndex));
    }

    int MarkerOf(int buildIndex)
    {
        return SceneLevelParser.SecondaryFromSceneName(levelLoader.GetScenePath(buildIndex));
    }

    void Retarget(bool towardsNext)
    {
        if (state != SlideOut && state != Fade)
            return;
        int t = Step(targetBuildIndex, towardsNext, true);
        if (t < 0)
            return;
        SetTarget(t);
        ShowLabelText();
    }

    void SetTarget(int index)
    {
        targetBuildIndex = index;
        targetLevel = LevelOf(index);
        targetIsHome = index == HomeIndex;
        TargetIsMarked = MarkerOf(index) >= 0;
        UpdateArrows();
    }

    void StartTransition(int index)
    {
        int cur = levelLoader.CurrentBuildIndex;
        SetTarget(index);
        currentIsHome = cur == HomeIndex;
        currentIsMarked = MarkerOf(cur) >= 0;
        Advance();
    }

    void UpdateArrows()
    {
        int next = Step(targetBuildIndex, true, true);
        int previous = Step(targetBuildIndex, false, true);
        if (nextArrow != null)
            nextArrow.SetActive(next >= 0 && levelLoader.HighestLevel >= next);
        if (previousArrow != null)
            previousArrow.SetActive(previous >= 0);
    }

    void Advance()
    {
        state += 1;
        stateStartTime = Now;
        switch (state)
        {
            case SlideOut:
                moveFrom = homePosition;
                moveTo = offscreenPositions[forward ? 1 : 0];
                deadline = Now + currentMoveDuration;
                transitionStartTime = Now;
                SetMixerBlends(SlideOut);
                ShowLabel();
                onTransitionStart.Invoke();
                break;
            case Fade:
                deadline = Now + colorDuration;
                backgroundFrom = ownCamera != null ? ownCamera.backgroundColor : originalBackground;
                backgroundTo = TargetBackground();
                Tint(tintGraphicA);
                Tint(tintGraphicB);
                break;
            case Load:
                if (previousArrow != null)
                    previousArrow.SetActive(false);
                if (nextArrow != null)
                    nextArrow.SetActive(false);
                LoadTarget(true);
                break;
            case Intro:
                VideoIntro intro = VideoIntro.Instance;
                if (intro != null)
                {
                    waitingForIntro = true;
                    intro.RunWhenFinished(ClearIntroWait);
                }
                break;
            case SlideIn:
                SetBackground(backgroundTo);
                moveFrom = offscreenPositions[forward ? 0 : 1];
                moveTo = homePosition;
                deadline = Now + currentMoveDuration;
                SetMixerBlends(SlideIn);
                transform.position = moveFrom;
                if (label != null)
                    label.transform.position = new Vector3(moveFrom.x, moveFrom.y, label.transform.position.z);
                break;
            case Finish:
                UpdateArrows();
                onTransitionEnd.Invoke();
                if (label != null)
                    label.SetActive(false);
                state = Idle;
                break;
            default:
                state = Idle;
                break;
        }
    }

    Color TargetBackground()
    {
        if (targetIsHome)
            return originalBackground;
        if (targetIsMarked)
        {
            int marker = MarkerOf(targetBuildIndex);
            return marker < markedColors.Length ? markedColors[marker] : originalBackground;
        }
        if (decorPicker != null)
            decorPicker.Pick();
        if (backdropPicker == null)
            return originalBackground;
        backdropPicker.Pick();
        int index = backdropPicker.Index;
        return index >= 0 && index < backdropPicker.colors.Length ? backdropPicker.CurrentColor : originalBackground;
    }

    void Tint(Graphic graphic)
    {
        if (graphic == null)
            return;
        Color own = graphic.color;
        graphic.color = new Color(backgroundTo.r, backgroundTo.g, backgroundTo.b, own.a);
    }

    void SetBackground(Color color)
    {
        if (ownCamera != null)
            ownCamera.backgroundColor = color;
    }

    void ShowLabel()
    {
        if (label == null)
            return;
        label.transform.position = new Vector3(moveTo.x, moveTo.y, label.transform.position.z);
        if (targetLevel < 0)
        {
            SpriteRenderer sprite = label.GetComponent<SpriteRenderer>();
            if (sprite != null)
                sprite.sprite = noLevelSprite;
        }
        else if (labelSpritePicker != null)
        {
            labelSpritePicker.Pick();
        }
        ShowLabelText();
        label.SetActive(true);
    }

    void ShowLabelText()
    {
        if (labelText == null)
            return;
        labelText.text = targetLevel >= 0 ? targetLevel.ToString(CultureInfo.InvariantCulture) : "";
        Renderer textRenderer = labelText.GetComponent<Renderer>();
        if (textRenderer != null)
            textRenderer.enabled = targetLevel >= 0;
    }

    public void LoadTarget(bool record)
    {
        loading = levelLoader.LoadLevel(targetBuildIndex, record) != null;
    }

    // Nothing changes when current and target are alike in being marked and the current scene
    // is not home.
    void SetMixerBlends(int step)
    {
        if (currentIsMarked == targetIsMarked && !currentIsHome)
            return;
        if (!targetIsMarked && !currentIsHome)
        {
            mixerBlendA = new Vector2(0f, mixerBaseA);
            mixerBlendB = new Vector2(1f, mixerBaseB);
            mixerBlendC = new Vector2(mixerBaseC, 0f);
        }
        else
        {
            mixerBlendA = new Vector2(mixerBaseA, 0f);
            mixerBlendB = step == SlideOut ? new Vector2(mixerBaseB, 0f) : new Vector2(0f, 1f);
            mixerBlendC = new Vector2(0f, mixerBaseC);
        }
    }

    void Update()
    {
        if (state == Idle)
            return;
        float now = Now;
        float b = now - stateStartTime;
        bool slid = false;
        if (state == SlideOut || state == SlideIn)
        {
            transform.position = Vector3.LerpUnclamped(moveFrom, moveTo, moveCurve.Evaluate(Progress(b, currentMoveDuration)));
            slid = true;
        }
        if (IsMixerBlending)
            BlendMixer(now, b, slid);
        if (state == Fade)
            SetBackground(Color.Lerp(backgroundFrom, backgroundTo, Progress(b, colorDuration)));
        if (loading || waitingForIntro)
            return;
        if (now >= deadline)
            Advance();
    }

    void BlendMixer(float now, float b, bool slid)
    {
        float t = Progress(now - transitionStartTime, 2f * currentMoveDuration + colorDuration);
        float d = Progress(b, currentMoveDuration);
        int s = state;
        bool h = currentIsHome, mc = currentIsMarked, mt = targetIsMarked;
        float a;
        if (!h && !mt)
            a = s < SlideIn ? t : 1f;
        else if (h)
            a = s == SlideOut ? d : s == SlideIn ? 0f : 1f;
        else
            a = t;
        float bf = s == SlideOut || mc ? (mc ? t : d) : s == SlideIn ? d : 1f;
        float c = slid && mt != (s != SlideIn) ? d : mt ? 0f : 1f;
        WriteGain(mixerParameterA, mixerBlendA, a);
        WriteGain(mixerParameterB, mixerBlendB, bf);
        WriteGain(mixerParameterC, mixerBlendC, c);
    }

    void WriteGain(string parameter, Vector2 blend, float factor)
    {
        if (mixer == null || string.IsNullOrEmpty(parameter))
            return;
        float gain = Mathf.Lerp(blend.x, blend.y, factor);
        mixer.SetFloat(parameter, AudioTimeUtil.LinearToDecibel(gain));
    }
}
