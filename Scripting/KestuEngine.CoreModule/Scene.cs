using System;
using System.Runtime.CompilerServices;
using System.Threading;
using KestuEngine.Events;
using KestuEngine.Internal;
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

    // How a scene loads, passed by reference to the engine (8 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct LoadSceneParameters
    {
        public LoadSceneMode loadSceneMode;
        public int localPhysicsMode;

        public LoadSceneParameters(LoadSceneMode mode)
        {
            loadSceneMode = mode;
            localPhysicsMode = 0;
        }
    }

    // The loaded scenes: queries, loads and unloads, the active scene, moving root objects, and
    // the engine's three scene notifications.
    public class SceneManager
    {
        // Set once by the class initialiser; loads refuse while it is false.
        static bool s_AllowLoadScene = true;
        static EventAction<Scene, LoadSceneMode> s_SceneLoaded;
#pragma warning disable 0649
        // Nothing subscribes here: scripts have no add operation for it.
        static EventAction<Scene> s_SceneUnloaded;
#pragma warning restore 0649
        static EventAction<Scene, Scene> s_ActiveSceneChanged;

        public static extern int sceneCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int sceneCountInBuildSettings { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Scene GetActiveScene() { Scene scene; GetActiveScene_Injected(out scene); return scene; }
        public static bool SetActiveScene(Scene scene) { return SetActiveScene_Injected(ref scene); }
        public static Scene GetSceneByName(string name) { Scene scene; GetSceneByName_Injected(name, out scene); return scene; }
        public static Scene GetSceneByBuildIndex(int buildIndex) { Scene scene; GetSceneByBuildIndex_Injected(buildIndex, out scene); return scene; }
        public static Scene GetSceneAt(int index) { Scene scene; GetSceneAt_Injected(index, out scene); return scene; }
        public static AsyncOperation UnloadSceneAsync(Scene scene) { return UnloadSceneAsyncInternal_Injected(ref scene, UnloadSceneOptions.None); }
        public static void MoveGameObjectToScene(GameObject go, Scene scene) { MoveGameObjectToScene_Injected(go, ref scene); }

        // The synchronous loads return the newest scene of the list. When the engine refused the
        // load (a scene not in the build, logged), that is not the requested scene: check its
        // name or build index when that matters.
        public static Scene LoadScene(string sceneName)
        {
            return LoadScene(sceneName, new LoadSceneParameters(LoadSceneMode.Single));
        }

        public static Scene LoadScene(string sceneName, LoadSceneParameters parameters)
        {
            LoadSceneAsyncNameIndexInternal(sceneName, -1, parameters, true);
            return GetSceneAt(sceneCount - 1);
        }

        public static Scene LoadScene(int sceneBuildIndex)
        {
            return LoadScene(sceneBuildIndex, new LoadSceneParameters(LoadSceneMode.Single));
        }

        public static Scene LoadScene(int sceneBuildIndex, LoadSceneMode mode)
        {
            return LoadScene(sceneBuildIndex, new LoadSceneParameters(mode));
        }

        public static Scene LoadScene(int sceneBuildIndex, LoadSceneParameters parameters)
        {
            LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, parameters, true);
            return GetSceneAt(sceneCount - 1);
        }

        // Null when the engine refused the load (logged).
        public static AsyncOperation LoadSceneAsync(string sceneName, [DefaultValue("LoadSceneMode.Single")] LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, new LoadSceneParameters(mode), false);
        }

        public static AsyncOperation LoadSceneAsync(string sceneName, LoadSceneParameters parameters)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, parameters, false);
        }

        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex, [DefaultValue("LoadSceneMode.Single")] LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, new LoadSceneParameters(mode), false);
        }

        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex, LoadSceneParameters parameters)
        {
            return LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, parameters, false);
        }

        // The funnel of every load: by build index when it is 0 or more, else by name.
        static AsyncOperation LoadSceneAsyncNameIndexInternal(string sceneName, int sceneBuildIndex, LoadSceneParameters parameters,
            bool mustCompleteNextFrame)
        {
            if (!s_AllowLoadScene)
                return null;
            return SceneManagerAPIInternal.LoadSceneAsyncNameIndexInternal_Injected(sceneName, sceneBuildIndex, ref parameters, mustCompleteNextFrame);
        }

        public static event EventAction<Scene, LoadSceneMode> sceneLoaded
        {
            add { DelegateFields.Add(ref s_SceneLoaded, value); }
            remove { DelegateFields.Remove(ref s_SceneLoaded, value); }
        }

        public static event EventAction<Scene, Scene> activeSceneChanged
        {
            add { DelegateFields.Add(ref s_ActiveSceneChanged, value); }
            remove { DelegateFields.Remove(ref s_ActiveSceneChanged, value); }
        }

        // The engine's announcements, called by name.
        static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
        {
            EventAction<Scene, LoadSceneMode> handler = s_SceneLoaded;
            if (handler != null)
                handler(scene, mode);
        }

        static void Internal_SceneUnloaded(Scene scene)
        {
            EventAction<Scene> handler = s_SceneUnloaded;
            if (handler != null)
                handler(scene);
        }

        // The previous scene has handle 0 when there was none.
        static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
        {
            EventAction<Scene, Scene> handler = s_ActiveSceneChanged;
            if (handler != null)
                handler(previousActiveScene, newActiveScene);
        }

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
        // The scene-loading provider's default: the funnel without the permission check.
        internal static AsyncOperation LoadSceneAsyncNameIndexInternal(string sceneName, int sceneBuildIndex, LoadSceneParameters parameters,
            bool mustCompleteNextFrame)
        {
            return LoadSceneAsyncNameIndexInternal_Injected(sceneName, sceneBuildIndex, ref parameters, mustCompleteNextFrame);
        }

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
