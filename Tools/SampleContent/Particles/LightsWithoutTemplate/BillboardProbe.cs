using KestuEngine;

// Emits particles that stand still for the whole run, as given, from Start: one per entry of the
// lists, and logs when its renderer becomes visible or invisible.
public class BillboardProbe : MonoBehaviour
{
    public string label = "";
    public Vector3[] positions = new Vector3[0];
    public Color32[] colors = new Color32[0];
    public float[] sizes = new float[0];

    void Start()
    {
        var system = GetComponent<ParticleSystem>();
        for (int i = 0; i < positions.Length; ++i)
        {
            var particle = new ParticleSystem.Particle();
            particle.position = positions[i];
            particle.velocity = Vector3.zero;
            particle.startSize = sizes[i];
            particle.startColor = colors[i];
            particle.startLifetime = 100;
            particle.remainingLifetime = 100;
            system.Emit(particle);
        }
        Debug.Log(label + " emitted " + system.particleCount);
    }

    void OnBecameVisible() { Debug.Log(label + " became visible"); }
    void OnBecameInvisible() { Debug.Log(label + " became invisible"); }
}
