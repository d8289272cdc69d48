using System.Collections.Generic;
using KestuEngine;

// The scene's particle effects keyed by the transform that owns them: one instance per
// registered transform, played at once or at a time of the game clock.
public class KeyedObjectTable : MonoBehaviour
{
    public const string UnregisteredFormat = "{0}: no effect is registered for this transform";

    public static KeyedObjectTable Instance { get; private set; }

    public bool playWithChildren = true;
    readonly Dictionary<Transform, ParticleSystem> effects = new Dictionary<Transform, ParticleSystem>();
    // Walked by index: a sorted list allocates nothing for it.
    readonly SortedList<ScheduleKey, Transform> queue = new SortedList<ScheduleKey, Transform>();
    readonly List<KeyValuePair<ScheduleKey, Transform>> dueEntries = new List<KeyValuePair<ScheduleKey, Transform>>();
    readonly List<ScheduleKey> removedKeys = new List<ScheduleKey>();

    void Awake()
    {
        Instance = this;
    }

    void OnEnable()
    {
        Instance = this;
    }

    public void Register(Transform owner, ParticleSystem prefab)
    {
        if (effects.ContainsKey(owner))
            return;
        ParticleSystem effect = Object.Instantiate(prefab, owner, false);
        effects.Add(owner, effect);
    }

    public void Unregister(Transform owner)
    {
        if (!effects.Remove(owner))
            return;
        IList<ScheduleKey> keys = queue.Keys;
        IList<Transform> owners = queue.Values;
        for (int i = 0; i < keys.Count; i++)
        {
            if (ReferenceEquals(owners[i], owner))
                removedKeys.Add(keys[i]);
        }
        for (int i = 0; i < removedKeys.Count; i++)
            queue.Remove(removedKeys[i]);
        removedKeys.Clear();
    }

    public void PlayNow(Transform owner)
    {
        ParticleSystem effect;
        if (effects.TryGetValue(owner, out effect))
        {
            effect.Play(playWithChildren);
            return;
        }
        Debug.LogErrorFormat(owner, UnregisteredFormat, GameUtil.FixedText);
    }

    public void Schedule(Transform owner, double time)
    {
        if (time <= GameClock.Time)
        {
            PlayNow(owner);
            return;
        }
        var key = new ScheduleKey(time, owner.GetHashCode());
        if (!queue.ContainsKey(key))
            queue.Add(key, owner);
    }

    public int QueuedCount { get { return queue.Count; } }

    void Update()
    {
        if (queue.Count == 0)
            return;
        double now = GameClock.Time;
        IList<ScheduleKey> keys = queue.Keys;
        IList<Transform> owners = queue.Values;
        for (int i = 0; i < keys.Count && keys[i].time <= now; i++)
            dueEntries.Add(new KeyValuePair<ScheduleKey, Transform>(keys[i], owners[i]));
        for (int i = 0; i < dueEntries.Count; i++)
        {
            PlayNow(dueEntries[i].Value);
            queue.Remove(dueEntries[i].Key);
        }
        dueEntries.Clear();
    }
}
