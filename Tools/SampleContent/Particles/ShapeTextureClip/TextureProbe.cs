using KestuEngine;

// Logs, on the third frame, the particles the shape texture left and the colours it gave them.
public class TextureProbe : MonoBehaviour
{
    public ParticleSystem nearest;
    public ParticleSystem bilinear;
    int m_Frames;

    static string Rounded(float v)
    {
        // + 0 turns a rounded -0 into 0.
        return (Mathf.Round(v * 100f) / 100f + 0f).ToString("F2");
    }

    void Update()
    {
        if (++m_Frames != 3)
            return;
        var kept = new ParticleSystem.Particle[nearest.particleCount];
        int count = nearest.GetParticles(kept);
        string line = "nearest " + count;
        for (int i = 0; i < count; ++i)
        {
            Vector3 p = kept[i].position;
            Color32 c = kept[i].startColor;
            line += " (" + Rounded(p.x) + ", " + Rounded(p.y) + ", " + Rounded(p.z) + ") RGBA(" + c.r + ", " + c.g + ", " + c.b + ", " + c.a + ")";
        }
        Debug.Log(line);
        var blended = new ParticleSystem.Particle[bilinear.particleCount];
        int n = bilinear.GetParticles(blended);
        // Ordered along the edge, left to right.
        var reds = new int[3];
        for (int i = 0; i < n && i < 3; ++i)
            reds[Mathf.RoundToInt(blended[i].position.x) + 1] = blended[i].startColor.r;
        Debug.Log("bilinear " + reds[0] + " " + reds[1] + " " + reds[2]);
    }
}
