using KestuEngine;

// Plays the three effects the way the game does and reports, in its first frame, what each
// holds: the burst's count, three particles emitted at a given point, the prewarmed count.
public class EffectProbe : MonoBehaviour
{
    public ParticleSystem burst;
    public ParticleSystem scripted;
    public ParticleSystem prewarmed;
    bool m_Done;

    void Update()
    {
        if (m_Done)
            return;
        m_Done = true;
        Debug.Log("burst " + burst.particleCount);
        var emitParams = new ParticleSystem.EmitParams();
        emitParams.position = new Vector3(1, 2, 0);
        scripted.Emit(emitParams, 3);
        var particles = new ParticleSystem.Particle[8];
        int count = scripted.GetParticles(particles);
        string positions = "";
        for (int i = 0; i < count; ++i)
            positions += " " + particles[i].position.x + "," + particles[i].position.y + "," + particles[i].position.z;
        Debug.Log("emitted " + count + positions);
        Debug.Log("prewarmed " + prewarmed.particleCount);
    }
}
