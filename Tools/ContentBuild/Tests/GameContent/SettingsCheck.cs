using KestuEngine;
using KestuEngine.SceneManagement;

// Reads the project settings the game's content writes, as the game's scripts see them.
public class SettingsCheck : MonoBehaviour
{
    static readonly string[] layerNames = {"Ball", "Actor", "ActorHeld", "CellFree", "CellOccupied", "Block", "BlockLifted", "Kill"};
    static readonly string[] sortingLayerNames = {"Actors", "BallsBack", "BallsFront", "Held"};
    int frames;

    void Start()
    {
        string layers = "";
        foreach (string name in layerNames)
            layers += " " + name + "=" + LayerMask.NameToLayer(name);
        Debug.Log("Layers:" + layers);

        bool distinct = true;
        string values = "";
        for (int i = 0; i < sortingLayerNames.Length; i++)
        {
            int id = SortingLayer.NameToID(sortingLayerNames[i]);
            distinct &= id != 0;
            for (int j = 0; j < i; j++)
                distinct &= id != SortingLayer.NameToID(sortingLayerNames[j]);
            values += " " + sortingLayerNames[i] + "=" + SortingLayer.GetLayerValueFromID(id);
        }
        Debug.Log("Sorting layers distinct and not zero: " + distinct + ";" + values);
        Debug.Log("Physics2D.autoSimulation: " + Physics2D.autoSimulation);
        Debug.Log("Build scenes: " + SceneManager.sceneCountInBuildSettings + "; build index 5: " + SceneUtility.GetScenePathByBuildIndex(5));
    }

    void Update()
    {
        // Automatic simulation is off: the 2D world moves only when stepped.
        if (frames++ == 1)
            Debug.Log("Stepped by hand: " + Physics2D.Simulate(0.02f));
    }
}

public class TriggerLog : MonoBehaviour
{
    void OnTriggerEnter2D(Collider2D other)
    {
        Debug.Log(name + " meets " + other.name);
    }
}

// Two behaviours of the same frame: the one given the earlier execution order updates first,
// wherever the scene lists it.
public class EarlyProbe : MonoBehaviour
{
    public static string seen = "";
    bool done;

    void Update()
    {
        if (!done)
            seen += " Early";
        done = true;
    }
}

public class LateProbe : MonoBehaviour
{
    bool done;

    void Update()
    {
        if (!done)
        {
            EarlyProbe.seen += " Late";
            Debug.Log("Update order:" + EarlyProbe.seen);
        }
        done = true;
    }
}
