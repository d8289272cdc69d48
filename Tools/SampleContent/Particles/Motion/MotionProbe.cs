using KestuEngine;

// Reads the jet's particles every frame and checks them against the closed form: a particle of
// age a, born while the carrier was at x = 3 (t - a) (t the time of the update that moved it),
// is at (3 (t - a), 0, 2 a); no particle is older than its lifetime of 1 second. Counts follow
// the rate of 10 a second. At 1.5 seconds the jet stops emitting; its stop action then sends
// "OnParticleSystemStopped" once the last particle is gone.
public class MotionProbe : MonoBehaviour
{
    ParticleSystem m_System;
    ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[64];
    float m_UpdatedAt = -1.0f;
    float m_WorstError;
    float m_OldestAge;
    int m_Checked;
    int m_CountMisses;
    bool m_Stopped;
    int m_StoppedMessages;

    void Start()
    {
        m_System = GetComponent<ParticleSystem>();
    }

    void Update()
    {
        int count = m_System.GetParticles(m_Particles);
        if (m_UpdatedAt >= 0.0f)
        {
            for (int i = 0; i < count; ++i)
            {
                ParticleSystem.Particle p = m_Particles[i];
                float age = p.startLifetime - p.remainingLifetime;
                Vector3 expected = new Vector3(CarrierMover.Speed * (m_UpdatedAt - age), 0.0f, 2.0f * age);
                m_WorstError = Mathf.Max(m_WorstError, (p.position - expected).magnitude);
                m_OldestAge = Mathf.Max(m_OldestAge, age);
                ++m_Checked;
            }
            // Ten a second over the last second while emitting (one either way at the edges).
            if (!m_Stopped && m_UpdatedAt > 1.05f)
            {
                if (count < 9 || count > 11)
                    ++m_CountMisses;
            }
            else if (!m_Stopped && Mathf.Abs(count - Mathf.Floor(10.0f * m_UpdatedAt)) > 1.0f)
                ++m_CountMisses;
        }
        if (!m_Stopped && Time.time >= 1.5f)
        {
            m_Stopped = true;
            m_System.Stop();
            Debug.Log("stopped emitting at " + Time.frameCount);
        }
        m_UpdatedAt = Time.time;
        if (Time.frameCount == 140)
        {
            Debug.Log("checked " + (m_Checked > 300) + " worst error below 1e-4 " + (m_WorstError < 1e-4f) + " oldest " + (m_OldestAge <= 1.0f) + " count misses " + m_CountMisses);
            Debug.Log("stopped messages " + m_StoppedMessages + " playing " + m_System.isPlaying + " particles " + m_System.particleCount);
        }
    }

    void OnParticleSystemStopped()
    {
        ++m_StoppedMessages;
        Debug.Log("jet stopped at " + Time.frameCount);
    }
}
