using System.Collections;
using KestuEngine;
using KestuEngine.SceneManagement;
using Platform;

// The start-up scene's one script: initialises the platform layer, then hands over to the
// persistent scene and unloads the start-up scene.
public class GameBootstrap : MonoBehaviour
{
    public ProgressStore store;
    public InitializerReference initializer = new InitializerReference();

    IEnumerator Start()
    {
        IInitializer service = initializer.Value;
        Debug.LogFormat(GameTexts.BootstrapInitializer, service.Name);
        yield return StartCoroutine(service.Initialize());
        if (PlatformServices.Instance != null)
            PlatformServices.Instance.enabled = false;
        Debug.LogFormat(GameTexts.BootstrapPersistentScene, store.ManagerSceneIndex);
        Scene startup = SceneManager.GetActiveScene();
        yield return SceneManager.LoadSceneAsync(store.ManagerSceneIndex, LoadSceneMode.Additive);
        SceneManager.SetActiveScene(SceneManager.GetSceneByBuildIndex(store.ManagerSceneIndex));
        yield return SceneManager.UnloadSceneAsync(startup);
    }

    public void RunInitializerAction()
    {
        initializer.Value.Completion()();
    }
}
