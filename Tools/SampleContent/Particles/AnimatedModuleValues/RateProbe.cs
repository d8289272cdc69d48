using KestuEngine;

// Counts the particles of a system whose emission rate a clip raises from 0 to 100 a second over
// the first second, against the integral of that rate (50 particles after one second) and, frame by
// frame, against a replay of the emission with the rate the clip left in the module, and checks
// that the noise, whose frequency the clip lowers to 0, never moves a particle to a non-finite place.
public class RateProbe : MonoBehaviour
{
    ParticleSystem m_System;
    ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[256];
    bool m_Reported;
    bool m_Finite = true;
    double m_Replayed;
    bool m_ReplayHolds = true;

    void Start()
    {
        m_System = GetComponent<ParticleSystem>();
    }

    void LateUpdate()
    {
        int count = m_System.GetParticles(m_Particles);
        for (int i = 0; i < count; ++i)
        {
            Vector3 p = m_Particles[i].position;
            if (float.IsNaN(p.x) || float.IsInfinity(p.x) || float.IsNaN(p.y) || float.IsInfinity(p.y))
                m_Finite = false;
        }
        // The rate the clip left in the module this frame, over the frame's time.
        m_Replayed += m_System.emission.rateOverTime.constantMax * Time.deltaTime;
        // Emission keeps the fraction for the next frame: the count is the whole part of the sum.
        if (count != (int)m_Replayed)
            m_ReplayHolds = false;
        float t = Time.time;
        if (!m_Reported && t >= 1.0f)
        {
            m_Reported = true;
            float integral = 50.0f * t * t;
            Debug.Log("rate count " + count + " near " + (Mathf.Abs(count - integral) <= 3.0f) + " finite " + m_Finite + " replay " + m_ReplayHolds);
        }
    }
}
