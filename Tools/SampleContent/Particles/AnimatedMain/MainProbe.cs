using KestuEngine;

// Checks what the clips wrote into the main settings through the particles. "Tinted": the clip
// turns the start colour's green from 1 to 0 between 0.2 and 0.25 seconds, so particles born
// before 0.15 s are white and those born after 0.3 s red. "Fast": the clip writes a simulation
// speed of 250, kept at 100, so a particle's age grows 100 times as fast as the game's time.
public class MainProbe : MonoBehaviour
{
    ParticleSystem m_System;
    ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[64];
    float m_UpdatedAt = -1.0f;
    float m_LastAge = -1.0f;
    int m_White;
    int m_Red;
    int m_Wrong;
    int m_Ratios;

    void Start()
    {
        m_System = GetComponent<ParticleSystem>();
    }

    void Update()
    {
        int count = m_System.GetParticles(m_Particles);
        if (name == "Tinted" && m_UpdatedAt >= 0.0f)
        {
            for (int i = 0; i < count; ++i)
            {
                ParticleSystem.Particle p = m_Particles[i];
                float born = m_UpdatedAt - (p.startLifetime - p.remainingLifetime);
                Color32 c = p.startColor;
                if (born < 0.15f)
                {
                    if (c.r == 255 && c.g == 255) ++m_White; else ++m_Wrong;
                }
                else if (born > 0.3f)
                {
                    if (c.r == 255 && c.g == 0) ++m_Red; else ++m_Wrong;
                }
            }
        }
        if (name == "Fast" && count == 1 && m_UpdatedAt >= 0.1f)
        {
            float age = m_Particles[0].startLifetime - m_Particles[0].remainingLifetime;
            float ratio = (age - m_LastAge) / (Time.time - m_UpdatedAt);
            if (Mathf.Abs(ratio - 100.0f) < 0.05f) ++m_Ratios; else { ++m_Wrong; Debug.Log("ratio " + ratio + " at " + Time.frameCount); }
        }
        if (count == 1)
            m_LastAge = m_Particles[0].startLifetime - m_Particles[0].remainingLifetime;
        m_UpdatedAt = Time.time;
        if (Time.frameCount == 40)
        {
            if (name == "Tinted")
                Debug.Log("tinted white " + (m_White > 20) + " red " + (m_Red > 20) + " wrong " + m_Wrong);
            else
                Debug.Log("fast ratios " + (m_Ratios > 10) + " wrong " + m_Wrong);
        }
    }
}
