using KestuEngine;

// Reads the particles every frame: each started at the origin at speed 1 along z with no gravity,
// so with nothing to push it, it sits at (0, 0, age). Logs "forces ok" once enough particles were
// checked, or the first mismatch.
public class ForcesProbe : MonoBehaviour
{
    ParticleSystem m_System;
    ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[64];
    int m_Checked;
    bool m_Reported;

    void Start()
    {
        m_System = GetComponent<ParticleSystem>();
    }

    void Update()
    {
        int count = m_System.GetParticles(m_Particles);
        if (m_Reported || count == 0)
            return;
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem.Particle p = m_Particles[i];
            float age = p.startLifetime - p.remainingLifetime;
            Vector3 expected = new Vector3(0.0f, 0.0f, age);
            float error = (p.position - expected).magnitude;
            if (!(error <= 1e-6f) || !((p.velocity - new Vector3(0.0f, 0.0f, 1.0f)).magnitude <= 1e-6f))
            {
                Debug.Log(name + " mismatch at age " + age + ": " + p.position.x + " " + p.position.y + " " + p.position.z + " frame " + Time.frameCount);
                m_Reported = true;
                return;
            }
            ++m_Checked;
        }
        if (m_Checked > 100)
        {
            Debug.Log(name + " forces ok " + (m_Checked > 100));
            m_Reported = true;
        }
    }
}
