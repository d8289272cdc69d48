using KestuEngine;

// Reads the noise module's settings from a script, writes some within and some outside their
// ranges, and says what it reads back.
public class NoiseProbe : MonoBehaviour
{
    void Start()
    {
        var noise = GetComponent<ParticleSystem>().noise;
        Debug.Log("noise defaults " + noise.enabled + " " + noise.frequency + " " + noise.octaveCount + " " + noise.quality + " " +
            noise.strengthMultiplier + " " + noise.damping + " " + noise.separateAxes + " " + noise.positionAmount.constant);
        noise.enabled = true;
        noise.separateAxes = true;
        noise.remapEnabled = true;
        noise.frequency = -3.0f;
        noise.octaveCount = 9;
        noise.octaveMultiplier = 2.0f;
        noise.octaveScale = 3.0f;
        noise.quality = (ParticleSystemNoiseQuality)7;
        noise.strengthYMultiplier = 2.5f;
        noise.scrollSpeedMultiplier = 0.25f;
        var again = GetComponent<ParticleSystem>().noise;
        Debug.Log("noise written " + again.enabled + " " + again.separateAxes + " " + again.remapEnabled + " " + again.frequency + " " +
            again.octaveCount + " " + again.octaveMultiplier + " " + again.octaveScale + " " + again.quality + " " + again.strengthY.constant + " " +
            again.scrollSpeedMultiplier);
    }
}
