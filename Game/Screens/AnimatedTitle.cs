using System;
using KestuEngine;

// The title screen's intro on scaled game time: the title music starts with a delay, then the
// title passes through the screen, then a label once per line, then the title again, which stops
// half way along its path and keeps swaying.
public class AnimatedTitle : MonoBehaviour
{
    public Transform finalTarget;
    public TextMesh label;
    public AudioSource music;
    public Vector2 heightRange = new Vector2(0f, 0f);
    public AnimationCurve heightCurve = AnimationCurve.Linear(0f, 0f, 1f, 1f);
    public AnimationCurve swayCurve = AnimationCurve.Constant(0f, 1f, 0f);
    public AnimationCurve tiltCurve = AnimationCurve.Constant(0f, 1f, 0f);
    public float swayAmount = 0.1f;
    public float tiltAmount = 3.0f;
    public float startDelay = 1.0f;
    public float extraStartDelay;
    public float passDuration = 5.0f;
    public float passGap;
    public float musicDelay = 1.0f;
    public bool playOnStart = true;
    public string[] lines;
    [NonSerialized] public int lineIndex = -1;
    [NonSerialized] public Transform current;
    [NonSerialized] public float passStart = float.PositiveInfinity;
    [NonSerialized] public bool isFinal;
    [NonSerialized] public Vector3 position = Vector3.zero;

    static readonly Vector3 s_Back = new Vector3(0f, 0f, -1f);

    void Start()
    {
        if (playOnStart)
            Play();
    }

    public void Play()
    {
        lineIndex = -1;
        current = finalTarget;
        passStart = Time.time + startDelay + extraStartDelay;
        isFinal = false;
        music.PlayDelayed(musicDelay);
    }

    void Update()
    {
        float now = Time.time;
        if (now < passStart || current == null)
            return;
        float t = now - passStart;
        float cap = isFinal ? 0.5f : 1.0f;
        // A pass of no length is at its end at once.
        float u = passDuration > 0f ? Math.Min(t / passDuration, cap) : cap;
        Vector3 own = transform.position;
        float height = heightRange.x + (heightRange.y - heightRange.x) * heightCurve.Evaluate(u);
        position = new Vector3(own.x + swayCurve.Evaluate(t) * swayAmount, height, own.z);
        Quaternion rotation = Quaternion.AngleAxis(tiltCurve.Evaluate(t) * tiltAmount, s_Back);
        current.SetPositionAndRotation(position, rotation);
        if (passDuration < t && !isFinal)
            Advance();
    }

    public void Advance()
    {
        if (isFinal)
        {
            current = null;
        }
        else
        {
            lineIndex++;
            if (lineIndex < lines.Length)
            {
                current = label.transform;
                label.text = lines[lineIndex];
            }
            else
            {
                current = finalTarget;
                isFinal = true;
            }
        }
        passStart = current == null ? float.PositiveInfinity : Time.time + passGap;
    }
}
