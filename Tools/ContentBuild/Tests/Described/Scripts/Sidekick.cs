using System.Globalization;
using KestuEngine;

// The hero's companion: refers back to the hero.
public class Sidekick : MonoBehaviour
{
    public Demo.Hero hero;
    public string nickname = "nobody";
    public float[] weights;

    // Run by the player around the first scene's load, from the tables the build wrote.
    [RuntimeInitializeOnLoadMethod(RuntimeInitializeLoadType.BeforeSceneLoad)]
    static void BeforeTheScene()
    {
        Debug.Log("Initialise on load before the scene");
    }

    [RuntimeInitializeOnLoadMethod]
    static void AfterTheScene()
    {
        Debug.Log("Initialise on load after the scene, Sidekick objects: " + Object.FindObjectsOfType<Sidekick>().Length);
    }

    // The player could not call this one: the build leaves it out.
    [RuntimeInitializeOnLoadMethod]
    void NotStatic()
    {
        Debug.Log("Initialise on load called an instance method");
    }

    void Start()
    {
        var weights = new string[this.weights.Length];
        for (int i = 0; i < weights.Length; ++i)
            weights[i] = this.weights[i].ToString("R", CultureInfo.InvariantCulture);
        Debug.Log("Sidekick " + nickname + " follows '" + hero.motto + "' with weights " + string.Join(",", weights) + ", enabled " + enabled);
    }
}
