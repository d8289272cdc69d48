using KestuEngine;

// Reads the particles of the system on its object every frame and checks each against the closed
// form of its own age a (start lifetime - remaining lifetime), the form chosen by the object's
// name. Every system starts its particles at rest at the origin (at speed 1 along z for "Mixed");
// the orbit and radial systems turn and push about the centre (-1, 0, 0). Logs "velocity ok" once
// enough particles were checked, or the first mismatch.
public class VelocityProbe : MonoBehaviour
{
    const float TwoPi = 6.2831853f;

    ParticleSystem m_System;
    Renderer m_Renderer;
    ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[64];
    int m_Checked;
    bool m_Reported;
    bool m_Outside;

    void Start()
    {
        m_System = GetComponent<ParticleSystem>();
        m_Renderer = GetComponent<Renderer>();
    }

    Vector3 Expected(float a)
    {
        switch (name)
        {
            case "Linear": return new Vector3(2.0f * a, 0.0f, 0.0f);
            case "SpeedModifier": return new Vector3(2.0f * a, 0.0f, 0.0f);
            case "Orbit": return new Vector3(-1.0f + Mathf.Cos(TwoPi * a), Mathf.Sin(TwoPi * a), 0.0f);
            case "Radial": return new Vector3(-1.0f + (1.0f + a), 0.0f, 0.0f);
            case "Mixed": return new Vector3(0.0f, 0.0f, a);
            default: return new Vector3(2.5f * a * a, 0.0f, 0.0f); // the integral of 10 a / 2
        }
    }

    float Tolerance()
    {
        // The closed-form system is read after its placement and one stepped frame, which is
        // off by up to 2.5 dt^2 (3e-3 at 30 frames a second); a prewarm stepped all the way
        // would be off by some 0.1.
        if (name == "Procedural")
            return 5e-3f;
        return name == "Orbit" ? 5e-4f : 1e-4f;
    }

    static bool Inside(Bounds bounds, Vector3 p)
    {
        Vector3 low = bounds.min;
        Vector3 high = bounds.max;
        return p.x >= low.x && p.y >= low.y && p.z >= low.z && p.x <= high.x && p.y <= high.y && p.z <= high.z;
    }

    void Update()
    {
        int count = m_System.GetParticles(m_Particles);
        // The closed-form system is checked on the first frame after its prewarm placed them.
        bool placedOnly = name == "Procedural";
        if (m_Reported || count == 0)
            return;
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem.Particle p = m_Particles[i];
            float age = p.startLifetime - p.remainingLifetime;
            Vector3 expected = Expected(age);
            float error = (p.position - expected).magnitude;
            if (!(error <= Tolerance()))
            {
                Debug.Log(name + " mismatch at age " + age + ": " + p.position.x + " " + p.position.y + " " + p.position.z + " against " + expected.x + " " + expected.y + " " + expected.z + " frame " + Time.frameCount);
                m_Reported = true;
                return;
            }
            if (placedOnly && !Inside(m_Renderer.bounds, p.position))
                m_Outside = true;
            ++m_Checked;
        }
        if (placedOnly || m_Checked > 150)
        {
            Debug.Log(name + " velocity ok " + (m_Checked >= 10) + (placedOnly ? " bounds hold every particle " + !m_Outside : ""));
            m_Reported = true;
        }
    }
}
