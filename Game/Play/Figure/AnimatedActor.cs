using System;
using System.Collections.Generic;
using KestuEngine;

// The scene's rising figure. Board cells register with it in clockwise order around the centre;
// each is mirrored by a child of the current stage that pulses when its cell is hit or released.
// Every qualifying hit lifts the figure one level (up to 3) along an eased path; releases drop it
// straight to the level the hit cells still allow.
public class AnimatedActor : MonoBehaviour
{
    public const int TopLevel = 3;

    public Vector2 center;
    public ParticleSystem topEffect;
    public Transform effectAnchor;
    public GameObject[] stageObjects = new GameObject[3];
    public AnimationCurve hitPulse = AnimationCurve.EaseInOut(0f, 1f, 0.5f, 1f);
    public AnimationCurve releasePulse = AnimationCurve.EaseInOut(0f, 1f, 0.5f, 0f);
    public float baseOffset;
    public float[] levelHeights = new float[4];
    public AnimationCurve moveCurve = AnimationCurve.EaseInOut(0f, 0f, 1f, 1f);
    public float speed = 1f;
    public float moveDuration;
    public SoundCue riseSound;
    public SoundCue fallSound;
    public AudioSource loopSource;
    public AudioSource oneShotSource;
    public ClipSet[] landingClips = new ClipSet[3];
    [NonSerialized] public float baseHeight;
    [NonSerialized] public AnimationCurve activeCurve;
    [NonSerialized] public Vector3 moveFrom;
    [NonSerialized] public Vector3 moveTo;
    [NonSerialized] public float moveStart;
    [NonSerialized] public int stageCount = 1;
    [NonSerialized] public bool rising;
    [NonSerialized] public int targetLevel = -1;
    [NonSerialized] public int level = -1;
    // Ordered by key; equal keys stay in registration order.
    [NonSerialized] public readonly List<KeyValuePair<float, SpriteLayerSwitcher>> cells = new List<KeyValuePair<float, SpriteLayerSwitcher>>(3);
    [NonSerialized] public readonly HashSet<SpriteLayerSwitcher> hitCells = new HashSet<SpriteLayerSwitcher>();
    [NonSerialized] public readonly Dictionary<SpriteLayerSwitcher, ScalePulse> pulses = new Dictionary<SpriteLayerSwitcher, ScalePulse>(3);
    [NonSerialized] public Animator animator;
    [NonSerialized] public bool needsReset = true;
    [NonSerialized] public double lastRiseTime = -1.0;
    [NonSerialized] LevelManager subscribed;

    public static AnimatedActor Instance { get; set; }

    public int Level { get { return level; } }
    public int StageCount { get { return stageCount; } }
    public bool IsAtTop { get { return level == TopLevel; } }

    public GameObject CurrentStage
    {
        get { return stageCount >= 1 && stageCount <= stageObjects.Length ? stageObjects[stageCount - 1] : null; }
    }

    void Awake()
    {
        Instance = this;
        animator = GetComponent<Animator>();
        // Catchers enabled before the figure woke could not register with it.
        foreach (VariantCatcher catcher in FindObjectsOfType<VariantCatcher>())
        {
            if (catcher.isActiveAndEnabled)
                catcher.JoinFigure();
        }
    }

    void OnEnable()
    {
        Instance = this;
    }

    void Start()
    {
        KeyedObjectTable table = KeyedObjectTable.Instance;
        if (table != null && effectAnchor != null && topEffect != null)
            table.Register(effectAnchor, topEffect);
        Camera view = Camera.main;
        baseHeight = (view != null ? view.ViewportToWorldPoint(new Vector3(0.5f, 0f, 0f)).y : 0f) + baseOffset;
        PlaceAtBase();
        subscribed = LevelManager.Instance;
        if (subscribed != null)
            subscribed.LevelEntered += PlaceAtBase;
    }

    void OnDestroy()
    {
        if (subscribed != null)
            subscribed.LevelEntered -= PlaceAtBase;
        if (Instance == this)
            Instance = null;
    }

    // Clockwise from up: the key is minus the counter-clockwise angle from up.
    public void RegisterCell(SpriteLayerSwitcher cell)
    {
        if (cell == null)
            return;
        Vector3 p = cell.transform.position;
        float key = -Vector2.SignedAngle(new Vector2(0f, 1f), new Vector2(p.x, p.y) - center);
        int at = cells.Count;
        while (at > 0 && cells[at - 1].Key > key)
            at--;
        cells.Insert(at, new KeyValuePair<float, SpriteLayerSwitcher>(key, cell));
    }

    public void UnregisterCell(SpriteLayerSwitcher cell)
    {
        for (int i = 0; i < cells.Count; i++)
        {
            if (cells[i].Value == cell)
            {
                cells.RemoveAt(i);
                return;
            }
        }
    }

    public SpriteLayerSwitcher CellAt(int i)
    {
        return cells[i].Value;
    }

    public void ScheduleTopEffect(double time)
    {
        KeyedObjectTable table = KeyedObjectTable.Instance;
        if (IsAtTop && table != null && effectAnchor != null)
            table.Schedule(effectAnchor, time);
    }

    public void SetStageCount(int n)
    {
        stageCount = n;
        for (int i = 0; i < stageObjects.Length; i++)
        {
            if (stageObjects[i] != null)
                stageObjects[i].SetActive(i + 1 == n);
        }
        if (n == 0)
            transform.position = LevelPosition(0);
    }

    public void ShowFirstStage()
    {
        SetStageCount(1);
    }

    public Vector3 LevelPosition(int k)
    {
        Vector3 p = transform.position;
        float height = levelHeights != null && k >= 0 && k < levelHeights.Length ? levelHeights[k] : 0f;
        return new Vector3(p.x, baseHeight + height, p.z);
    }

    public void PlaceAtBase()
    {
        transform.position = LevelPosition(0);
        enabled = true;
        needsReset = true;
    }

    public void ReleaseEffect()
    {
        KeyedObjectTable table = KeyedObjectTable.Instance;
        if (table != null && effectAnchor != null)
            table.Unregister(effectAnchor);
    }

    public void RefreshLevel()
    {
        SetLevel(targetLevel);
    }

    public void SetLevel(int n)
    {
        n = Math.Max(0, Math.Min(TopLevel, n));
        if (n == level)
            return;
        rising = level < n;
        targetLevel = n;
        level = rising ? level + 1 : n;
        moveFrom = transform.position;
        moveTo = LevelPosition(level);
        moveStart = Time.time;
        // A speed that is not positive arrives at once rather than never.
        moveDuration = speed > 0f ? Vector3.Distance(moveFrom, moveTo) / speed : 0f;
        activeCurve = moveCurve;
        if (needsReset)
            return;
        if (rising && animator != null)
            animator.SetTrigger(GameConstants.ParameterHashes[11]);
        SoundCue cue = rising ? riseSound : fallSound;
        SoundAsset sound = cue != null ? cue.Sound : null;
        if (loopSource != null && sound != null)
        {
            loopSource.Stop();
            loopSource.volume = sound.Volume;
            loopSource.loop = !rising;
            loopSource.clip = sound.Clip;
            loopSource.Play();
        }
    }

    void Update()
    {
        if (needsReset)
        {
            ResetForLevel();
            needsReset = false;
        }
        if (activeCurve == null)
            return;
        float t = moveDuration > 0f ? (Time.time - moveStart) / moveDuration : 1f;
        if (t < 1f)
        {
            transform.position = Vector3.Lerp(moveFrom, moveTo, activeCurve.Evaluate(t));
            return;
        }
        transform.position = moveTo;
        activeCurve = null;
        if (loopSource != null)
            loopSource.Stop();
        PlayLanding();
        if (IsAtTop)
            SetActiveBool(true);
    }

    void PlayLanding()
    {
        if (level <= 0 || !rising || oneShotSource == null)
            return;
        int set = stageCount - 1;
        if (landingClips == null || set < 0 || set >= landingClips.Length || landingClips[set] == null)
            return;
        ClipSet clips = landingClips[set];
        if (clips.clips == null || level - 1 >= clips.clips.Length)
            return;
        AudioClip clip = clips.Get(level - 1);
        if (clip != null)
            oneShotSource.PlayOneShot(clip);
    }

    void SetActiveBool(bool on)
    {
        if (animator != null)
            animator.SetBool(GameConstants.ParameterHashes[3], on);
    }

    void ResetForLevel()
    {
        SetStageCount(cells.Count);
        pulses.Clear();
        GameObject stage = CurrentStage;
        if (stage != null)
        {
            Transform parent = stage.transform;
            for (int i = 0; i < stageCount && i < parent.childCount; i++)
            {
                SpriteLayerSwitcher cell = cells[i].Value;
                ScalePulse pulse = parent.GetChild(i).GetComponent<ScalePulse>();
                if (cell == null || pulse == null)
                    continue;
                pulse.SetVariant(cell.Occupants);
                pulse.Play(releasePulse);
                pulses[cell] = pulse;
            }
        }
        hitCells.Clear();
        SetLevel(0);
        SetActiveBool(false);
    }

    void Pulse(SpriteLayerSwitcher cell, AnimationCurve curve)
    {
        ScalePulse pulse;
        if (cell != null && pulses.TryGetValue(cell, out pulse) && pulse != null)
            pulse.Play(curve);
    }

    public void OnCellHit(SpriteLayerSwitcher cell, double time)
    {
        Pulse(cell, hitPulse);
        if (IsAtTop && animator != null)
            animator.SetTrigger(GameConstants.ParameterHashes[12]);
        if (!(time > lastRiseTime) || cell == null)
            return;
        int before = level;
        int n;
        if (hitCells.Add(cell))
            n = hitCells.Count + (stageCount == 2 ? 1 : 0);
        else
            n = stageCount == 1 ? level + 1 : targetLevel;
        SetLevel(n);
        if (level != before)
            lastRiseTime = time;
    }

    public void OnCellReleased(SpriteLayerSwitcher cell)
    {
        Pulse(cell, releasePulse);
        if (IsAtTop)
            SetActiveBool(false);
        hitCells.Remove(cell);
        SetLevel((stageCount == 2 ? 2 : 1) * hitCells.Count);
    }
}
