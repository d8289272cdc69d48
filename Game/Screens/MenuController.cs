using KestuEngine;
using KestuEngine.Audio;
using KestuEngine.Events;
using KestuEngine.UI;

// The screens around play: the title, the menu after it, the pause inside a level, a panel, two
// overlays and the sound switch. The visual state is the animator's bools; buttons call the
// public operations, Escape steps back, and losing the focus pauses.
public class MenuController : MonoBehaviour
{
    const KeyCode EscapeKey = (KeyCode)27;
    public const string DefaultVolumeParameter = "MasterVolume";
    public const float SilentDecibels = -80.0f;

    public float defaultAdvanceDelay = 5.0f;
    public AudioMixer mixer;
    public string volumeParameter = DefaultVolumeParameter;
    public bool pauseGame;
    public KestuEvent onStart = new KestuEvent();
    public KestuEvent onSecondary = new KestuEvent();
    public Behaviour[] overlayDisables = new Behaviour[0];
    public GameObject panel;
    // The sound switch's icon, swapped with the sound on and off.
    public Image soundIcon;
    public Sprite soundOnSprite;
    public Sprite soundOffSprite;
    Animator animator;
    BoolSetting audioSetting;
    bool inLevel;
    float titleShownAt = float.PositiveInfinity;
    bool titleShown;
    bool menuShown;
    bool panelOpen;
    bool audioOn = true;
    LevelManager subscribedTo;

    static int Parameter(int index)
    {
        return GameConstants.ParameterHashes[index];
    }

    BoolSetting AudioSetting
    {
        get
        {
            if (audioSetting == null)
                audioSetting = new BoolSetting();
            return audioSetting;
        }
    }

    public bool MenuShown { get { return menuShown; } }
    public bool TitleShown { get { return titleShown; } }
    public bool PanelOpen { get { return panelOpen; } }
    public bool AudioOn { get { return audioOn; } }

    public bool InLevel
    {
        get { return inLevel; }
        set { inLevel = value; }
    }

    public bool IsPaused { get { return animator.GetBool(Parameter(3)); } }
    public bool IsLocked { get { return animator.GetBool(Parameter(13)); } }
    public bool IsOverlayOpen { get { return animator.GetBool(Parameter(17)); } }
    public bool IsSecondOverlayOpen { get { return animator.GetBool(Parameter(18)); } }

    public float AdvanceTime
    {
        get
        {
            MenuTiming timing = MenuTiming.Current;
            return titleShownAt + (timing != null ? timing.AdvanceDelay : defaultAdvanceDelay);
        }
    }

    public bool IsAdvanceDue { get { return Time.unscaledTime >= AdvanceTime; } }

    public bool CanSkipTitle
    {
        get
        {
            MenuTiming timing = MenuTiming.Current;
            if (timing == null || timing.MinTitleTime < 0f)
                return true;
            return Time.unscaledTime - titleShownAt > timing.MinTitleTime;
        }
    }

    public void Continue()
    {
        if (inLevel)
            SetPaused(false);
        else if (menuShown)
            onStart.Invoke();
        else if (CanSkipTitle)
            SetMenuShown(true);
    }

    public void Back()
    {
        if (panelOpen)
        {
            SetPanelOpen(false);
            return;
        }
        if (IsPaused)
            Resume();
        else
            Pause();
    }

    public void Pause()
    {
        if (IsPaused || IsLocked || menuShown || titleShown)
            return;
        SetPaused(true);
    }

    public void Resume()
    {
        if (!IsPaused || IsLocked || menuShown || titleShown)
            return;
        SetPaused(false);
    }

    public void SetPaused(bool paused)
    {
        animator.SetBool(Parameter(3), paused);
        LevelManager.Instance.SetPaused(paused && pauseGame);
    }

    public void SetMenuShown(bool shown)
    {
        menuShown = shown;
        if (shown)
            SetTitleShown(false);
        animator.SetBool(Parameter(16), shown);
    }

    public void SetTitleShown(bool shown)
    {
        titleShown = shown;
        animator.SetBool(Parameter(15), shown);
        titleShownAt = shown ? Time.unscaledTime : float.PositiveInfinity;
    }

    public void SetPanelOpen(bool open)
    {
        panelOpen = open;
        panel.SetActive(open);
    }

    public void SetOverlay(bool open)
    {
        animator.SetBool(Parameter(17), open);
        for (int i = 0; i < overlayDisables.Length; i++)
        {
            if (overlayDisables[i] != null)
                overlayDisables[i].enabled = !open;
        }
    }

    public void SetSecondOverlay(bool open)
    {
        animator.SetBool(Parameter(18), open);
    }

    public void SetLocked(bool locked)
    {
        animator.SetBool(Parameter(13), locked);
    }

    public void SetAudioOn(bool on)
    {
        audioOn = on;
        animator.SetBool(Parameter(14), on);
        if (on)
            mixer.ClearFloat(volumeParameter);
        else
            mixer.SetFloat(volumeParameter, SilentDecibels);
        AudioSetting.Value = !on;
        if (soundIcon != null)
            soundIcon.sprite = on ? soundOnSprite : soundOffSprite;
    }

    public void ToggleAudio()
    {
        SetAudioOn(!audioOn);
    }

    public void InvokeSecondary()
    {
        onSecondary.Invoke();
    }

    public void Quit()
    {
        Application.Quit();
    }

    void Awake()
    {
        animator = GetComponent<Animator>();
    }

    void OnEnable()
    {
        LevelManager manager = LevelManager.Instance;
        if (manager == null)
            return;
        manager.LevelChanged += OnLevelChanged;
        manager.LevelEntered += OnLevelEntered;
        subscribedTo = manager;
    }

    void OnDisable()
    {
        LevelManager manager = subscribedTo;
        subscribedTo = null;
        if (ReferenceEquals(manager, null))
            return;
        manager.LevelChanged -= OnLevelChanged;
        manager.LevelEntered -= OnLevelEntered;
    }

    void Start()
    {
        SetAudioOn(!AudioSetting.Value);
        menuShown = animator.GetBool(Parameter(16));
    }

    void Update()
    {
        if (!inLevel && !menuShown && Time.unscaledTime >= AdvanceTime)
            SetMenuShown(true);
        if (Input.GetKeyDown(EscapeKey))
            Back();
    }

    void OnApplicationFocus(bool hasFocus)
    {
        if (!hasFocus)
            Pause();
    }

    void OnApplicationPause(bool paused)
    {
        if (paused)
            Pause();
    }

    public void OnLevelChanged(bool running)
    {
        Debug.Log(GameTexts.MenuLevelChanged + (running ? "True" : "False"));
        inLevel = running;
    }

    public void OnLevelEntered()
    {
        SetPaused(false);
        SetMenuShown(false);
        SetTitleShown(!inLevel);
        SetOverlay(false);
        SetSecondOverlay(false);
    }
}
