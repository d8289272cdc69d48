using KestuEngine;

// Reads the particles a birth sub-emitter made for red parents of size 0.5 turned by 1 radian
// (the child's own: white, size 2, no turn, lifetime 0.5). Every child takes the colour, size and
// rotation (properties 31); the lifetime only where the record was stored in the current version:
// there it is scaled by the parent's remaining share of its life, so it falls below 0.5.
public class InheritProbe : MonoBehaviour
{
    ParticleSystem m_System;
    ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[256];
    int m_Inherited;
    int m_OwnLifetime;
    int m_ShorterLifetime;
    int m_Wrong;

    void Start()
    {
        m_System = GetComponent<ParticleSystem>();
    }

    void Update()
    {
        int count = m_System.GetParticles(m_Particles);
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem.Particle p = m_Particles[i];
            Color32 c = p.startColor;
            bool taken = c.r == 255 && c.g == 0 && c.b == 0 && Mathf.Abs(p.startSize - 1.0f) < 1e-5f && Mathf.Abs(p.rotation3D.z - 57.29578f) < 1e-3f;
            if (taken) ++m_Inherited; else ++m_Wrong;
            if (p.startLifetime == 0.5f) ++m_OwnLifetime;
            else if (p.startLifetime < 0.5f) ++m_ShorterLifetime;
        }
        if (Time.frameCount == 30)
            Debug.Log(transform.parent.name + " children inherit " + (m_Inherited > 20) + " wrong " + m_Wrong + " own lifetime " + (m_OwnLifetime > 0) + " shorter " + (m_ShorterLifetime > 0));
    }
}
