using KestuEngine;

// Reports the start values of the burst's particles once they are there: seed, start lifetime,
// size, rotation (radians) and colour.
public class SeedProbe : MonoBehaviour
{
    public ParticleSystem seeded;
    bool m_Done;

    void Update()
    {
        if (m_Done || seeded.particleCount == 0)
            return;
        m_Done = true;
        var particles = new ParticleSystem.Particle[seeded.particleCount];
        int count = seeded.GetParticles(particles);
        Debug.Log("frame " + Time.frameCount + " particles " + count);
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem.Particle p = particles[i];
            Color32 c = p.startColor;
            Debug.Log("particle " + i + " seed " + p.randomSeed + " lifetime " + p.startLifetime.ToString("F5") + " size " + p.startSize.ToString("F5") +
                " rotation " + (p.rotation3D.z * Mathf.Deg2Rad).ToString("F4") + " colour " + c.r + " " + c.g + " " + c.b + " " + c.a);
        }
    }
}
