using System;
using System.Collections;
using System.IO;
using System.Reflection;
using KestuEngine;
using KestuEngine.Events;
using KestuEngine.SceneManagement;

namespace KestuTest
{
    // Scene queries, refused loads, the notifications and the stream helpers in the test host,
    // which has one empty scene and no scene in its build settings (the player's scene cases
    // load real scenes: Tools/SampleContent/Scenes).
    public class SceneTests
    {
        [Test]
        public void ALoadOfASceneNotInTheBuildLogsAndGivesTheNewestScene()
        {
            Scene newest = SceneManager.GetSceneAt(SceneManager.sceneCount - 1);
            Assert.IsTrue(SceneManager.LoadScene("NotInBuild") == newest);
            Assert.LogContains("Scene 'NotInBuild' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...");
            Scene result = SceneManager.LoadScene("NotInBuild", new LoadSceneParameters(LoadSceneMode.Additive));
            Assert.IsTrue(result == newest);
            Assert.LogContains("Scene 'NotInBuild' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...");
        }

        [Test]
        public void AnAsynchronousLoadWithAnEmptyNameIsRefused()
        {
            Assert.IsNull(SceneManager.LoadSceneAsync("", LoadSceneMode.Single));
            Assert.LogContains("Cannot load scene: Invalid scene name (empty string) and invalid build index -1");
        }

        [Test]
        public void ALoadByABuildIndexNotInTheBuildIsRefused()
        {
            Assert.IsNull(SceneManager.LoadSceneAsync(3, LoadSceneMode.Additive));
            Assert.LogContains("Scene with build index: 3 couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the build settings use the menu File->Build Settings...");
        }

        [Test]
        public void LoadsAreRefusedQuietlyWhileNotPermitted()
        {
            FieldInfo allowed = typeof(SceneManager).GetField("s_AllowLoadScene", BindingFlags.NonPublic | BindingFlags.Static);
            allowed.SetValue(null, false);
            try
            {
                Assert.IsNull(SceneManager.LoadSceneAsync("NotInBuild", LoadSceneMode.Single));
                Assert.LogIsEmpty();
            }
            finally
            {
                allowed.SetValue(null, true);
            }
        }

        [Test]
        public void ASceneIndexPastTheListIsOutOfRange()
        {
            int count = SceneManager.sceneCount;
            IndexOutOfRangeException error = Assert.Throws<IndexOutOfRangeException>(() => SceneManager.GetSceneAt(count));
            Assert.AreEqual("Scene index \"" + count + "\" is out of range.", error.Message);
            Assert.AreEqual("Scene index \"-1\" is out of range.", Assert.Throws<IndexOutOfRangeException>(() => SceneManager.GetSceneAt(-1)).Message);
        }

        [Test]
        public void BadScenesAndObjectsAreRefusedWithTheEnginesTexts()
        {
            Assert.AreEqual("SceneManager.SetActiveScene failed; invalid scene", Assert.Throws<ArgumentException>(() => SceneManager.SetActiveScene(default(Scene))).Message);
            Assert.AreEqual("Scene to unload is invalid", Assert.Throws<ArgumentException>(() => SceneManager.UnloadSceneAsync(default(Scene))).Message);
            GameObject root = new GameObject("Root");
            Assert.AreEqual("Destination scene is not valid", Assert.Throws<ArgumentException>(() => SceneManager.MoveGameObjectToScene(root, default(Scene))).Message);
            GameObject child = new GameObject("Child");
            child.transform.SetParent(root.transform);
            Assert.AreEqual("Gameobject is not a root in a scene",
                Assert.Throws<ArgumentException>(() => SceneManager.MoveGameObjectToScene(child, SceneManager.GetActiveScene())).Message);
            Assert.AreEqual("go", Assert.Throws<ArgumentNullException>(() => SceneManager.MoveGameObjectToScene(null, SceneManager.GetActiveScene())).ParamName);
        }

        // The engine's announcements reach the subscribers with their arguments; removed ones
        // hear nothing.
        [Test]
        public void TheNotificationsReachTheirSubscribers()
        {
            string heard = "";
            EventAction<Scene, LoadSceneMode> loaded = (scene, mode) => heard += "loaded " + scene.handle + " " + mode + ";";
            EventAction<Scene, Scene> changed = (previous, next) => heard += "changed " + previous.handle + " " + next.handle + ";";
            SceneManager.sceneLoaded += loaded;
            SceneManager.activeSceneChanged += changed;
            try
            {
                Invoke("Internal_SceneLoaded", MakeScene(7), LoadSceneMode.Additive);
                Invoke("Internal_ActiveSceneChanged", MakeScene(0), MakeScene(7));
                Invoke("Internal_SceneUnloaded", MakeScene(7));
            }
            finally
            {
                SceneManager.sceneLoaded -= loaded;
                SceneManager.activeSceneChanged -= changed;
            }
            Invoke("Internal_SceneLoaded", MakeScene(8), LoadSceneMode.Single);
            Assert.AreEqual("loaded 7 Additive;changed 0 7;", heard);
        }

        static Scene MakeScene(int handle)
        {
            object scene = default(Scene);
            typeof(Scene).GetField("m_Handle", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(scene, handle);
            return (Scene)scene;
        }

        static void Invoke(string callback, params object[] arguments)
        {
            typeof(SceneManager).GetMethod(callback, BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, arguments);
        }

        [Test]
        public unsafe void TheLoadParametersAreEightBytesAndDefaultToPhysicsModeZero()
        {
            Assert.AreEqual(8, sizeof(LoadSceneParameters));
            LoadSceneParameters parameters = new LoadSceneParameters(LoadSceneMode.Additive);
            Assert.AreEqual(LoadSceneMode.Additive, parameters.loadSceneMode);
            Assert.AreEqual(0, parameters.localPhysicsMode);
        }

        // A stream that records every use.
        sealed class WatchedStream : MemoryStream
        {
            public int uses;
            public bool readable = true;
            public bool seekable = true;
            public WatchedStream(byte[] bytes) : base(bytes) {}
            public override bool CanRead { get { ++uses; return readable; } }
            public override bool CanSeek { get { ++uses; return seekable; } }
            public override int Read(byte[] buffer, int offset, int count) { ++uses; return base.Read(buffer, offset, count); }
        }

        [Test]
        public unsafe void TheStreamHelpersCheckTheAddressBeforeTheStream()
        {
            WatchedStream stream = new WatchedStream(new byte[] {1, 2, 3, 4, 5});
            byte[] buffer = new byte[4];
            Assert.Throws<ArgumentException>(() => ManagedStreamHelpers.ManagedStreamRead(buffer, 0, 4, stream, IntPtr.Zero));
            Assert.Throws<ArgumentException>(() => ManagedStreamHelpers.ManagedStreamSeek(0, 0, stream, IntPtr.Zero));
            Assert.Throws<ArgumentException>(() => ManagedStreamHelpers.ManagedStreamLength(stream, IntPtr.Zero));
            Assert.AreEqual(0, stream.uses);

            int read = -1;
            ManagedStreamHelpers.ManagedStreamRead(buffer, 1, 3, stream, new IntPtr(&read));
            Assert.AreEqual(3, read);
            Assert.AreEqual(new byte[] {0, 1, 2, 3}, buffer);
            long position = -1;
            ManagedStreamHelpers.ManagedStreamSeek(-1, (uint)SeekOrigin.End, stream, new IntPtr(&position));
            Assert.AreEqual(4L, position);
            long length = -1;
            ManagedStreamHelpers.ManagedStreamLength(stream, new IntPtr(&length));
            Assert.AreEqual(5L, length);
        }

        [Test]
        public unsafe void TheStreamHelpersRefuseStreamsTheyCannotUse()
        {
            long result = 0;
            IntPtr address = new IntPtr(&result);
            Assert.Throws<ArgumentNullException>(() => ManagedStreamHelpers.ManagedStreamLength(null, address));
            WatchedStream unreadable = new WatchedStream(new byte[1]);
            unreadable.readable = false;
            string unreadableMessage = Assert.Throws<ArgumentException>(() => ManagedStreamHelpers.ManagedStreamLength(unreadable, address)).Message;
            WatchedStream unseekable = new WatchedStream(new byte[1]);
            unseekable.seekable = false;
            string unseekableMessage = Assert.Throws<ArgumentException>(() => ManagedStreamHelpers.ManagedStreamLength(unseekable, address)).Message;
            Assert.IsTrue(unreadableMessage != unseekableMessage);
            Assert.AreEqual(0L, result);
        }

        [Test]
        public void TheBuiltinResourceOfAMissingPathIsNull()
        {
            Assert.IsNull(Resources.GetBuiltinResource<GameObject>("No such resource"));
        }
    }
}
