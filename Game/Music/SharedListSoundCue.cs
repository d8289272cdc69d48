using System.Collections.Generic;

// A cue whose sound is the entry of a shared sequence at the cue's rank among the cues of that
// sequence, ordered by their order keys.
public class SharedListSoundCue : SoundCue
{
    public static readonly Dictionary<SoundSequence, SortedList<int, SharedListSoundCue>> Groups;

    public SoundSequence sequence;
    public int order;
    public SoundAsset pickedSound;

    static SharedListSoundCue()
    {
        Groups = new Dictionary<SoundSequence, SortedList<int, SharedListSoundCue>>();
    }

    public override SoundAsset Sound { get { return pickedSound; } }

    void Awake()
    {
        Join();
    }

    // A cue enabled again after a disable joins its group again before it takes its rank.
    protected override void OnEnable()
    {
        base.OnEnable();
        SortedList<int, SharedListSoundCue> group;
        if (!Groups.TryGetValue(sequence, out group) || group.IndexOfValue(this) < 0)
            group = Join();
        int rank = group.IndexOfValue(this);
        pickedSound = sequence.Get(rank);
    }

    // Only a cue still in its group leaves it.
    protected override void OnDisable()
    {
        base.OnDisable();
        SortedList<int, SharedListSoundCue> group;
        if (!Groups.TryGetValue(sequence, out group))
            return;
        int position = group.IndexOfValue(this);
        if (position < 0)
            return;
        group.RemoveAt(position);
        if (group.Count == 0)
            Groups.Remove(sequence);
    }

    SortedList<int, SharedListSoundCue> Join()
    {
        SortedList<int, SharedListSoundCue> group;
        if (!Groups.TryGetValue(sequence, out group))
        {
            group = new SortedList<int, SharedListSoundCue>();
            Groups.Add(sequence, group);
        }
        group.Add(order, this);
        return group;
    }
}
