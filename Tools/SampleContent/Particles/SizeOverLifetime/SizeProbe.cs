using KestuEngine;

// Emits one white particle of start size 2 at the origin, standing still, at half of its life, from
// Start; the size over lifetime module's default line then draws it at size 1.
public class SizeProbe : MonoBehaviour
{
    void Start()
    {
        var system = GetComponent<ParticleSystem>();
        var particle = new ParticleSystem.Particle();
        particle.position = Vector3.zero;
        particle.velocity = Vector3.zero;
        particle.startSize = 2;
        particle.startColor = new Color32(255, 255, 255, 255);
        particle.startLifetime = 1000;
        particle.remainingLifetime = 500;
        system.Emit(particle);
        Debug.Log("sized emitted " + system.particleCount);
    }
}
