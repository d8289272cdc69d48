using KestuEngine;

// Reports, in its first frame, whether the two described particle systems play, the fountain's
// duration, rate over time and start colour; then emits into the fountain, stops it with its
// children and clearing, and reports both particle counts.
public class ParticleProbe : MonoBehaviour
{
    public ParticleSystem fountain;
    public ParticleSystem spray;
    bool m_Done;

    void Update()
    {
        if (m_Done)
            return;
        m_Done = true;
        Debug.Log("frame " + Time.frameCount + " playing " + fountain.isPlaying + " " + spray.isPlaying);
        ParticleSystem.MinMaxCurve rate = fountain.emission.rateOverTime;
        Debug.Log("duration " + fountain.main.duration + " rate " + rate.mode + " " + rate.constant);
        Color color = fountain.main.startColor.color;
        Debug.Log("start colour " + color.r + " " + color.g + " " + color.b + " " + color.a);
        fountain.Emit(5);
        spray.Emit(2);
        Debug.Log("emitted " + fountain.particleCount + " " + spray.particleCount);
        fountain.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
        Debug.Log("stopped " + fountain.particleCount + " " + spray.particleCount + " playing " + fountain.isPlaying + " " + spray.isPlaying);
    }
}
