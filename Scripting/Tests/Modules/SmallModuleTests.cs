using System;
using System.Reflection;
using KestuEngine;
using KestuEngine.Video;

namespace KestuTest
{
    // The small module wrappers scripts reach directly: JSON conversion and the video player's
    // engine callbacks.
    public class SmallModuleTests
    {
        [Serializable]
        public class SaveRecord
        {
            public int level = 3;
            public string name = "first";
        }

        [Test]
        public void ToJsonOfNullIsTheEmptyText()
        {
            Assert.AreEqual("", JsonUtility.ToJson(null));
            Assert.AreEqual("", JsonUtility.ToJson(null, true));
        }

        [Test]
        public void EngineTypesAreRefusedAndEmptyTextOverwritesNothing()
        {
            // Any engine object other than a script behaviour or script asset has no script fields.
            var engineObject = new GameObject("Plain");
            try
            {
                Assert.Throws<ArgumentException>(() => JsonUtility.ToJson(engineObject));
                Assert.Throws<ArgumentException>(() => JsonUtility.FromJsonOverwrite("{}", engineObject));
            }
            finally
            {
                DestroyNow(engineObject);
            }
            Assert.DoesNotThrow(() => JsonUtility.FromJsonOverwrite("", null));
            Assert.DoesNotThrow(() => JsonUtility.FromJsonOverwrite(null, null));
            Assert.Throws<ArgumentNullException>(() => JsonUtility.FromJsonOverwrite("{}", null));
        }

        [Test]
        public void APlainSerializableClassRoundTripsThroughTheNativeConverter()
        {
            string json = JsonUtility.ToJson(new SaveRecord());
            Assert.AreEqual("{\"level\":3,\"name\":\"first\"}", json);
            var read = new SaveRecord();
            JsonUtility.FromJsonOverwrite("{\"level\":9}", read);
            Assert.AreEqual(9, read.level);
            Assert.AreEqual("first", read.name, "a member absent from the text keeps its value");
        }

        [Test]
        public void AVideoPlayerWithoutSubscribersIgnoresEveryEngineCallback()
        {
            GameObject gameObject = new GameObject("Quiet");
            try
            {
                VideoPlayer player = gameObject.AddComponent<VideoPlayer>();
                var callbacks = new[]
                {
                    new object[] {"InvokeStartedCallback_Internal", new object[] {player}},
                    new object[] {"InvokePrepareCompletedCallback_Internal", new object[] {player}},
                    new object[] {"InvokeErrorReceivedCallback_Internal", new object[] {player, "broken"}},
                    new object[] {"InvokeLoopPointReachedCallback_Internal", new object[] {player}},
                    new object[] {"InvokeFrameReadyCallback_Internal", new object[] {player, 7L}},
                    new object[] {"InvokeFrameDroppedCallback_Internal", new object[] {player}},
                    new object[] {"InvokeSeekCompletedCallback_Internal", new object[] {player}},
                    new object[] {"InvokeClockResyncOccurredCallback_Internal", new object[] {player, 1.5}},
                };
                foreach (object[] callback in callbacks)
                {
                    string name = (string)callback[0];
                    MethodInfo method = typeof(VideoPlayer).GetMethod(name, BindingFlags.Static | BindingFlags.NonPublic);
                    Assert.IsNotNull(method, name);
                    Assert.DoesNotThrow(() => method.Invoke(null, (object[])callback[1]), name);
                }
                Assert.LogIsEmpty();
            }
            finally
            {
                DestroyNow(gameObject);
            }
        }

        static void DestroyNow(KestuEngine.Object engineObject)
        {
            KestuEngine.Object.DestroyImmediate(engineObject);
        }
    }
}
