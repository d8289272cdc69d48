using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine.SceneManagement
{
    // A scene as scripts hold it: the native scene's handle, 0 for none.
    [StructLayout(LayoutKind.Sequential)]
    public struct Scene
    {
#pragma warning disable 0649
        int m_Handle;
#pragma warning restore 0649

        public int handle
        {
            get { return m_Handle; }
        }

        // Queries of a handle that names no scene never raise: invalid, not loaded, null name
        // and path, build index -1.
        public bool IsValid() { return IsValidInternal(m_Handle); }
        public string path { get { return GetPathInternal(m_Handle); } }
        public string name { get { return GetNameInternal(m_Handle); } }
        public bool isLoaded { get { return GetIsLoadedInternal(m_Handle); } }
        public int buildIndex { get { return GetBuildIndexInternal(m_Handle); } }

        public static bool operator==(Scene lhs, Scene rhs) { return lhs.m_Handle == rhs.m_Handle; }
        public static bool operator!=(Scene lhs, Scene rhs) { return lhs.m_Handle != rhs.m_Handle; }

        public override int GetHashCode()
        {
            return m_Handle;
        }

        // Only a boxed Scene can be equal: a boxed int of the same value is not.
        public override bool Equals(object other)
        {
            if (!(other is Scene))
                return false;
            return m_Handle == ((Scene)other).m_Handle;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsValidInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetPathInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetNameInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetIsLoadedInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetBuildIndexInternal(int sceneHandle);
    }

    // How a scene unloads; scripts pass none.
    public enum UnloadSceneOptions
    {
        None = 0,
    }

    public enum LoadSceneMode
    {
        Single = 0,
        Additive = 1
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct LoadSceneParameters
    {
        public LoadSceneMode loadSceneMode;
        public int localPhysicsMode;
    }

    public class SceneManager
    {
        public static extern int sceneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int sceneCountInBuildSettings { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Scene GetActiveScene() { Scene scene; GetActiveScene_Injected(out scene); return scene; }
        public static bool SetActiveScene(Scene scene) { return SetActiveScene_Injected(ref scene); }
        public static Scene GetSceneByName(string name) { Scene scene; GetSceneByName_Injected(name, out scene); return scene; }
        public static Scene GetSceneByBuildIndex(int buildIndex) { Scene scene; GetSceneByBuildIndex_Injected(buildIndex, out scene); return scene; }
        public static Scene GetSceneAt(int index) { Scene scene; GetSceneAt_Injected(index, out scene); return scene; }
        public static AsyncOperation UnloadSceneAsync(Scene scene) { return UnloadSceneAsyncInternal_Injected(ref scene, UnloadSceneOptions.None); }
        public static void MoveGameObjectToScene(GameObject go, Scene scene) { MoveGameObjectToScene_Injected(go, ref scene); }

        public static AsyncOperation LoadSceneAsync(string sceneName, LoadSceneMode mode)
        {
            LoadSceneParameters parameters = new LoadSceneParameters();
            parameters.loadSceneMode = mode;
            return SceneManagerAPIInternal.LoadSceneAsyncNameIndexInternal_Injected(sceneName, -1, ref parameters, false);
        }

        // The scene manager's announcements; the script events join with the scene loader's
        // managed side.
        static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode) {}
        static void Internal_SceneUnloaded(Scene scene) {}
        static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene) {}

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetActiveScene_Injected(out Scene ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SetActiveScene_Injected(ref Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSceneByName_Injected(string name, out Scene ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSceneByBuildIndex_Injected(int buildIndex, out Scene ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSceneAt_Injected(int index, out Scene ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AsyncOperation UnloadSceneAsyncInternal_Injected(ref Scene scene, UnloadSceneOptions options);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void MoveGameObjectToScene_Injected(GameObject go, ref Scene scene);
    }

    internal class SceneManagerAPIInternal
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern AsyncOperation LoadSceneAsyncNameIndexInternal_Injected(string sceneName, int sceneBuildIndex,
            ref LoadSceneParameters parameters, bool mustCompleteNextFrame);
    }

    public static class SceneUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetScenePathByBuildIndex(int buildIndex);
    }
}
