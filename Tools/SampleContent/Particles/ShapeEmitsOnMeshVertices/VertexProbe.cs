using KestuEngine;

// Logs, on the second frame, the positions of the particles of the system on its object.
public class VertexProbe : MonoBehaviour
{
    int m_Frames;

    static string Rounded(float v)
    {
        // + 0 turns a rounded -0 into 0.
        return (Mathf.Round(v * 100f) / 100f + 0f).ToString("F2");
    }

    void Update()
    {
        if (++m_Frames != 2)
            return;
        ParticleSystem system = GetComponent<ParticleSystem>();
        var particles = new ParticleSystem.Particle[system.particleCount];
        int count = system.GetParticles(particles);
        string line = "";
        for (int i = 0; i < count; ++i)
        {
            Vector3 p = particles[i].position;
            line += (i == 0 ? "" : " ") + "(" + Rounded(p.x) + ", " + Rounded(p.y) + ", " + Rounded(p.z) + ")";
        }
        Debug.Log(line);
    }
}
