using KestuEngine;

// Emits a white particle of the given size at every pixel centre of a width x height screen whose
// orthographic camera shows one unit a pixel, centred on the origin.
public class QuadGrid : MonoBehaviour
{
    public int width = 200;
    public int height = 100;
    public float size = 1.0f;

    void Start()
    {
        var system = GetComponent<ParticleSystem>();
        var particle = new ParticleSystem.Particle();
        particle.velocity = Vector3.zero;
        particle.startSize = size;
        particle.startColor = new Color32(255, 255, 255, 255);
        particle.startLifetime = 100;
        particle.remainingLifetime = 100;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
            {
                particle.position = new Vector3(c + 0.5f - width * 0.5f, height * 0.5f - (r + 0.5f), 0);
                system.Emit(particle);
            }
        Debug.Log("grid emitted " + system.particleCount);
    }
}
