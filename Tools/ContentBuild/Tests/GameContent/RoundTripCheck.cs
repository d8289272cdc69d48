using System.Collections.Generic;
using KestuEngine;

public enum Mood { Calm, Bright }

[System.Serializable]
public class Pair
{
    public int a;
    public string b;
}

// Values of every kind a description gives, written back by the engine's JSON writer.
[System.Serializable]
public class Values
{
    public int whole;
    public float number;
    public bool flag;
    public string text;
    public Mood mood;
    public int[] values;
    public List<string> names;
    public Pair pair;
    public AnimationCurve curve;
    public Color tint;
    public Vector2 point;
    public Vector3 place;
}

public class RoundTripCheck : MonoBehaviour
{
    public Values values;
    public MusicClock clock;
    public PrefabPart part;
    public RoundTripCheck self;

    void Start()
    {
        Debug.Log("Values " + JsonUtility.ToJson(values));
        Debug.Log("Clock " + JsonUtility.ToJson(clock));
        Debug.Log("References: clock " + clock.name + ", part " + part.label + " of " + part.name + ", self " + (self == this));
    }
}
