using System.Globalization;
using KestuEngine;

// The hero's companion: refers back to the hero.
public class Sidekick : MonoBehaviour
{
    public Demo.Hero hero;
    public string nickname = "nobody";
    public float[] weights;

    void Start()
    {
        var weights = new string[this.weights.Length];
        for (int i = 0; i < weights.Length; ++i)
            weights[i] = this.weights[i].ToString("R", CultureInfo.InvariantCulture);
        Debug.Log("Sidekick " + nickname + " follows '" + hero.motto + "' with weights " + string.Join(",", weights) + ", enabled " + enabled);
    }
}
