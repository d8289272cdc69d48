using KestuEngine;

// Placed in a scene, overrides how long the title stays up and when a tap may skip it.
public class MenuTiming : MonoBehaviour
{
    public float advanceDelay = 10.0f;
    public bool holdTitle;
    public float minTitleTime = -1.0f;
    public float extraTime;

    public static MenuTiming Current { get; set; }

    public float AdvanceDelay { get { return holdTitle ? float.PositiveInfinity : advanceDelay + extraTime; } }
    public float MinTitleTime { get { return minTitleTime + extraTime; } }

    void OnEnable()
    {
        Current = this;
    }

    void OnDisable()
    {
        Current = null;
    }
}
