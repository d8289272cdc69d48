using KestuEngine;

// Emits the given particles from Start (one a frame when oneAFrame is set, in list order) and logs
// the first particle's position at every frame, so the case knows where its trail ends.
public class TrailProbe : MonoBehaviour
{
    public string label = "";
    public Vector3[] positions = new Vector3[0];
    public Vector3 velocity = Vector3.zero;
    public Color32 color = new Color32(255, 255, 255, 255);
    public float size = 0.5f;
    public float lifetime = 5;
    public bool oneAFrame = false;
    int m_Emitted;
    ParticleSystem m_System;

    void Start()
    {
        m_System = GetComponent<ParticleSystem>();
        if (!oneAFrame)
            while (m_Emitted < positions.Length)
                EmitNext();
    }

    void EmitNext()
    {
        var particle = new ParticleSystem.Particle();
        particle.position = positions[m_Emitted];
        particle.velocity = velocity;
        particle.startSize = size;
        particle.startColor = color;
        particle.startLifetime = lifetime;
        particle.remainingLifetime = lifetime;
        m_System.Emit(particle);
        ++m_Emitted;
    }

    void Update()
    {
        if (oneAFrame && m_Emitted < positions.Length)
            EmitNext();
        var particles = new ParticleSystem.Particle[m_System.particleCount];
        int n = m_System.GetParticles(particles);
        if (n > 0)
            Debug.Log(label + " frame " + Time.frameCount + " x " + particles[0].position.x.ToString("F4") + " count " + n);
    }
}
