using System.Collections.Generic;
using System.IO;
using KestuEngine;
using KestuEngine.SceneManagement;
using Platform.iOS;

// Listens to the cloud receiver in the player: the first document list comes from the launch,
// then the scene is loaded again and a document added from the fresh scene must still reach a
// receiver, the one kept across the load.
public class CloudReceiverProbe : MonoBehaviour
{
    static int s_Loads;

    void Awake()
    {
        s_Loads++;
        CloudManager.documentStoreUpdatedEvent += DocumentsUpdated;
        Debug.Log("Cloud probe in scene load " + s_Loads);
    }

    void Start()
    {
        if (s_Loads != 2)
            return;
        string local = Path.Combine(CloudBinding.GetLocalDocumentsDirectory(), "probe.json");
        File.WriteAllText(local, "{\"level\":3}");
        Debug.Log("Cloud probe added a document: " + CloudBinding.AddFile("probe.json"));
    }

    void OnDestroy()
    {
        CloudManager.documentStoreUpdatedEvent -= DocumentsUpdated;
    }

    void DocumentsUpdated(List<CloudDocumentInfo> documents)
    {
        var names = new List<string>();
        foreach (CloudDocumentInfo document in documents)
            names.Add(document.filename);
        Debug.Log("Cloud documents in scene load " + s_Loads + ": [" + string.Join(",", names.ToArray()) + "]");
        if (s_Loads == 1)
            SceneManager.LoadScene("Level0");
    }
}
