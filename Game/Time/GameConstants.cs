using KestuEngine;

// Animator parameter ids, object layers and sorting layers of the game's content, read by index.
public static class GameConstants
{
    public static readonly string[] ParameterNames =
    {
        "Catch", "Held", "BeatPhase", "Active", "Fire", "Turn", "Highlight", "Lifted", "Hold", "HitLeft",
        "HitOther", "Rise", "TopHit", "Locked", "SoundOn", "TitleShown", "MenuShown", "Overlay", "Overlay2"
    };
    public static readonly string[] LayerNames =
    {
        "Default", "Ball", "Actor", "ActorHeld", "CellFree", "CellOccupied", "Block", "BlockLifted", "Kill"
    };
    public static readonly string[] SortingLayerNames = {"Actors", "BallsBack", "BallsFront", "Held"};

    public static readonly int[] ParameterHashes;
    public static readonly int[] Layers;
    public static readonly int[] SortingLayers;

    // An explicit static constructor: the tables are read from the loaded project settings at
    // first use, never earlier.
    static GameConstants()
    {
        ParameterHashes = Map(ParameterNames, 0);
        Layers = Map(LayerNames, 1);
        SortingLayers = Map(SortingLayerNames, 2);
    }

    static int[] Map(string[] names, int kind)
    {
        var ids = new int[names.Length];
        for (int i = 0; i < names.Length; i++)
        {
            if (kind == 0)
                ids[i] = Animator.StringToHash(names[i]);
            else if (kind == 1)
                ids[i] = LayerMask.NameToLayer(names[i]);
            else
                ids[i] = SortingLayer.NameToID(names[i]);
        }
        return ids;
    }

    public static int LayerMaskOf(int[] layers)
    {
        int mask = 0;
        for (int i = 0; i < layers.Length; i++)
            mask |= 1 << (layers[i] & 31);
        return mask;
    }
}
