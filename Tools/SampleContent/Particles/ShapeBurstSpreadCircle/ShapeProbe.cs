using KestuEngine;

// Logs where the circle's burst and the sphere's first particle were born, once both are there.
public class ShapeProbe : MonoBehaviour
{
    public ParticleSystem circle;
    public ParticleSystem sphere;
    bool m_Done;

    static string Rounded(float v)
    {
        // + 0 turns a rounded -0 into 0.
        return (Mathf.Round(v * 100f) / 100f + 0f).ToString("F2");
    }

    void Update()
    {
        if (m_Done || circle.particleCount < 4 || sphere.particleCount == 0)
            return;
        m_Done = true;
        var particles = new ParticleSystem.Particle[circle.particleCount];
        int count = circle.GetParticles(particles);
        string line = "circle";
        for (int i = 0; i < count; ++i)
        {
            Vector3 p = particles[i].position;
            line += " (" + Rounded(p.x) + ", " + Rounded(p.y) + ", " + Rounded(p.z) + ")";
        }
        Debug.Log(line);
        var first = new ParticleSystem.Particle[1];
        sphere.GetParticles(first);
        Vector3 q = first[0].position;
        Debug.Log("sphere first " + q.x.ToString("F5") + " " + q.y.ToString("F5") + " " + q.z.ToString("F5"));
        Debug.Log("sphere first on radius " + (q.magnitude <= 2.00001f));
    }
}
