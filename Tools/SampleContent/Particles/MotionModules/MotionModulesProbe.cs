using KestuEngine;

// Reads one particle of each world-space system every frame (before that frame's particle update), each born of a burst at time 0 with
// speed 10 along z and a life of 2 seconds, and checks it against the closed form of its motion:
// - limited (limit velocity 2, dampen 1): speed 2 and z advancing 2 x dt from its first full step;
// - turned (rotation over lifetime 1 rad/s): rotation about z equal to its age in radians;
// - carried (inherit velocity, the current emitter velocity, share 1; the emitter steps 0.1
//   along y a frame): y advancing by the emitter's step every frame from the second one.
public class MotionModulesProbe : MonoBehaviour
{
    public ParticleSystem limited;
    public ParticleSystem turned;
    public ParticleSystem carried;
    ParticleSystem.Particle[] m_One = new ParticleSystem.Particle[1];
    int m_Reads;
    float m_LastLimitedZ;
    float m_LastCarriedY;
    float m_LastDelta; // the step of the update since the last read
    float m_SpeedError;
    float m_StepError;
    float m_AngleError;
    float m_CarryError;

    ParticleSystem.Particle Read(ParticleSystem system, ref bool missing)
    {
        if (system.GetParticles(m_One) != 1)
            missing = true;
        return m_One[0];
    }

    void Update()
    {
        bool missing = false;
        ParticleSystem.Particle a = Read(limited, ref missing);
        ParticleSystem.Particle c = Read(turned, ref missing);
        ParticleSystem.Particle d = Read(carried, ref missing);
        if (missing)
        {
            if (m_Reads > 0)
                Debug.Log("a particle went missing at " + Time.frameCount);
            return;
        }
        if (m_Reads >= 1)
        {
            m_SpeedError = Mathf.Max(m_SpeedError, Mathf.Abs(a.velocity.magnitude - 2.0f));
            m_StepError = Mathf.Max(m_StepError, Mathf.Abs(a.position.z - m_LastLimitedZ - 2.0f * m_LastDelta));
        }
        if (m_Reads >= 2)
            m_CarryError = Mathf.Max(m_CarryError, Mathf.Abs(d.position.y - m_LastCarriedY - StepMover.Step));
        float age = c.startLifetime - c.remainingLifetime;
        m_AngleError = Mathf.Max(m_AngleError, Mathf.Abs(c.rotation3D.z * Mathf.Deg2Rad - age));
        m_LastLimitedZ = a.position.z;
        m_LastCarriedY = d.position.y;
        m_LastDelta = Time.deltaTime;
        ++m_Reads;
        if (Time.frameCount == 40)
            Debug.Log("reads " + (m_Reads > 30) + " limited speed " + (m_SpeedError < 1e-4f) + " step " + (m_StepError < 1e-4f) + " turned " + (m_AngleError < 1e-4f) + " carried " + (m_CarryError < 1e-4f));
    }
}
