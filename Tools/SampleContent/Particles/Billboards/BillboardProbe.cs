using KestuEngine;

// Emits particles as given, from Start: one per entry of the lists, standing still unless a
// velocity is given for it, and logs when its renderer becomes visible or invisible.
public class BillboardProbe : MonoBehaviour
{
    public string label = "";
    public Vector3[] positions = new Vector3[0];
    public Color32[] colors = new Color32[0];
    public float[] sizes = new float[0];
    public Vector3[] velocities = new Vector3[0];
    public uint[] seeds = new uint[0];
    public float[] remaining = new float[0];

    void Start()
    {
        var system = GetComponent<ParticleSystem>();
        for (int i = 0; i < positions.Length; ++i)
        {
            var particle = new ParticleSystem.Particle();
            particle.position = positions[i];
            particle.velocity = i < velocities.Length ? velocities[i] : Vector3.zero;
            particle.startSize = sizes[i];
            particle.startColor = colors[i];
            if (i < seeds.Length)
                particle.randomSeed = seeds[i];
            particle.startLifetime = 100;
            particle.remainingLifetime = i < remaining.Length ? remaining[i] : 100;
            system.Emit(particle);
        }
        Debug.Log(label + " emitted " + system.particleCount);
    }

    void OnBecameVisible() { Debug.Log(label + " became visible"); }
    void OnBecameInvisible() { Debug.Log(label + " became invisible"); }
}
