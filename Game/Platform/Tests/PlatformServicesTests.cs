using System;
using System.Collections;
using KestuEngine;
using KestuTest;
using Platform;
using Assert = KestuTest.Assert;

namespace PlatformTests
{
    // Runs an initializer's coroutine and notes when it ended, in real time.
    public class InitializerRunner : MonoBehaviour
    {
        public bool done;
        public float started;
        public float finished;

        public IEnumerator Run(IInitializer initializer)
        {
            started = Time.realtimeSinceStartup;
            IEnumerator steps = initializer.Initialize();
            while (steps.MoveNext())
                yield return steps.Current;
            finished = Time.realtimeSinceStartup;
            done = true;
        }
    }

    // The access point, the service references and the wrappers that pick among them.
    public class PlatformServices
    {
        static Platform.Native.LoggerPlatform Selector(RecordingLogger defaultValue, RecordingLogger host, RecordingLogger android, RecordingLogger ios)
        {
            var selector = Assets.Make<Platform.Native.LoggerPlatform>();
            Assets.Set(selector, "defaultValue", Assets.Ref<LoggerReference>(defaultValue));
            Assets.Set(selector, "hostValue", Assets.Ref<LoggerReference>(host));
            Assets.Set(selector, "androidValue", Assets.Ref<LoggerReference>(android));
            Assets.Set(selector, "iosValue", ios != null ? Assets.Ref<LoggerReference>(ios) : null);
            Assets.Enable(selector);
            return selector;
        }

        [Test]
        public void TheSelectorServesTheRunningPlatformsSlotElseTheDefault()
        {
            Assert.AreEqual(8, Application.platform);
            var loggers = new RecordingLogger[4];
            for (int i = 0; i < loggers.Length; i++)
                loggers[i] = Assets.Make<RecordingLogger>();
            Platform.Native.LoggerPlatform selector = Selector(loggers[0], loggers[1], loggers[2], loggers[3]);
            selector.Log("ios");
            Assert.AreEqual("Log|ios", string.Join(";", loggers[3].Lines));
            Assert.AreEqual("Platform(RecordingLogger)", selector.Name);

            selector = Selector(loggers[0], loggers[1], loggers[2], null);
            selector.LogWarningFormat("{0}", 1);
            Assert.AreEqual("LogWarningFormat|{0}|1", string.Join(";", loggers[0].Lines));
            Assert.AreEqual(0, loggers[1].Lines.Count + loggers[2].Lines.Count);
        }

        [Test]
        public void APreviewableServesOnlyItsRuntimeSlot()
        {
            var previewable = Assets.Make<Platform.Native.FileManagerPreviewable>();
            Assets.Set(previewable, "preview", Assets.Ref<FileManagerReference>(Assets.Make<Platform.Native.FileManagerText>()));
            Assets.Set(previewable, "runtime", new FileManagerReference());
            Assert.Throws<NullReferenceException>(() => previewable.Exists("a"));
        }

        [Test]
        public void AReferenceToAnAssetOfAnotherRoleHasNoValueAndValidateClearsIt()
        {
            var locale = Assets.Make<Platform.Null.Locale>();
            var reference = Assets.Ref<LoggerReference>(locale);
            Assert.IsNull(reference.Value);
            Assert.IsTrue(reference.HasTarget);
            Assert.AreSame(typeof(Platform.Null.Locale), reference.TargetType);
            Assert.IsNull(reference.Validate());
            Assert.IsFalse(reference.HasTarget);
            Assert.Throws<NullReferenceException>(() => { Type type = reference.TargetType; });

            var logger = Assets.Make<RecordingLogger>();
            reference = Assets.Ref<LoggerReference>(logger);
            Assert.AreSame(logger, reference.Validate());
            Assert.AreEqual("RecordingLogger", reference.Name);
        }

        [Test]
        public void AccessorsFailWithoutAnInstanceAndServeTheInstancesReferences()
        {
            Assert.Throws<NullReferenceException>(() => { Platform.ILogger none = Platform.PlatformServices.Logger; });
            var logger = Assets.Make<RecordingLogger>();
            Assets.Services(logger);
            Assert.AreSame(logger, Platform.PlatformServices.Logger);
        }

        [TestCase(0f, 0)]
        [TestCase(2.5f, 150)]
        public void TheNullInitializerWaitsItsDelayInRealTime(float delay, int frames)
        {
            var initializer = Assets.Make<Platform.Null.Initializer>();
            Assets.Set(initializer, "delaySeconds", delay);
            if (delay <= 0f)
            {
                Assert.IsFalse(initializer.Initialize().MoveNext());
                return;
            }
            Time.timeScale = 0f;
            try
            {
                var runner = new GameObject("Runner").AddComponent<InitializerRunner>();
                runner.StartCoroutine(runner.Run(initializer));
                Engine.StepFrames(frames - 2);
                Assert.IsFalse(runner.done);
                Engine.StepFrames(4);
                Assert.IsTrue(runner.done);
                float waited = runner.finished - runner.started;
                Assert.IsTrue(waited >= delay && waited < delay + 3f / 60f, "waited " + waited);
            }
            finally
            {
                Time.timeScale = 1f;
            }
        }

        [Test]
        public void EachInitializerTypeHandsOutOneEmptyCompletion()
        {
            IInitializer[] initializers = {
                Assets.Make<Platform.Null.Initializer>(), Assets.Make<Platform.iOS.Initializer>(), Assets.Make<Platform.Android.Initializer>()};
            foreach (IInitializer initializer in initializers)
            {
                Assert.AreSame(initializer.Completion(), initializer.Completion());
                initializer.Completion()();
            }
            Assert.AreNotSame(initializers[0].Completion(), initializers[1].Completion());
            Assert.IsFalse(initializers[1].Initialize().MoveNext());
            Assert.IsFalse(initializers[2].Initialize().MoveNext());
        }

        [Test]
        public void ALogChannelPrefixesEveryMessageAndKeepsPlaceholders()
        {
            var logger = Assets.Make<RecordingLogger>();
            var channel = new LogChannel("Owner");
            Assets.Services(logger);
            channel.Log("a");
            channel.LogWarningFormat("{0}-{1}", 1, 2);
            channel.AssertFormat(false, "{0}", "x");
            channel.LogException(new InvalidOperationException("bad"));
            Assert.AreEqual("Log|Owner: a;LogWarningFormat|Owner: {0}-{1}|1,2;AssertFormat|False Owner: {0}|x;" +
                "LogErrorFormat|Owner: {0}: {1}|InvalidOperationException,bad", string.Join(";", logger.Lines));
            Assert.AreEqual("[Owner]", channel.Tag);
            Assert.AreEqual("[RecordingLogger]", new LogChannel(logger).Tag);
        }
    }

    // The device language and the language flags.
    public class Locale
    {
        [TestCase(40, 12)]
        [TestCase(41, 13)]
        [TestCase(42, 1)]
        [TestCase(10, 1)]
        [TestCase(-1, 1)]
        public void DeviceLanguagesMapToGameLanguages(int device, int language)
        {
            Assert.AreEqual(language, Platform.Native.Locale.LanguageOf(device));
        }

        [TestCase(0, 1)]
        [TestCase(1, 1)]
        [TestCase(2, 2)]
        [TestCase(3, 2)]
        [TestCase(6, 8)]
        [TestCase(15, 4096)]
        [TestCase(16, 0)]
        [TestCase(-1, 0)]
        public void LanguageFlags(int language, int flag)
        {
            var locale = Assets.Make<Platform.Null.Locale>();
            Assets.Set(locale, "language", language);
            Assert.AreEqual(flag, LocaleBase.LanguageFlag(locale));
        }

        [Test]
        public void ANullLocaleHasNoFlag()
        {
            Assert.AreEqual(0, LocaleBase.LanguageFlag(null));
        }
    }
}

namespace PlatformTests
{
    // The translations and font overrides of the current language.
    public class FontTables
    {
        static Platform.FontTable Table(int language)
        {
            var locale = Assets.Make<Platform.Null.Locale>();
            Assets.Set(locale, "language", language);
            Assets.Services(Assets.Make<RecordingLogger>(), locale: locale);
            var table = Assets.Make<Platform.FontTable>();
            var fonts = new FontMapping(null, 3f);
            fonts.en_US.scale = 1.5f;
            fonts.language0.scale = 2f;
            var hello = new LocalizedText("hello") {en_US = "Hello", language0 = "Hallo", language15 = "Merhaba"};
            var second = new LocalizedText("hello") {en_US = "second", language0 = "second"};
            var untranslated = new LocalizedText("untranslated");
            Assets.Set(table, "fonts", fonts);
            Assets.Set(table, "entries", new[] {hello, second, untranslated});
            return table;
        }

        // language, the translation of "hello", the font scale.
        [TestCase(1, "Hello", 1.5f)]
        [TestCase(0, "Hallo", 2f)]
        [TestCase(15, "Merhaba", 3f)]
        [TestCase(2, "hello", 3f)]
        [TestCase(16, "hello", 1f)]
        [TestCase(-1, "hello", 1f)]
        public void TheCurrentLanguagePicksTheTextAndTheFont(int language, string text, float scale)
        {
            Platform.FontTable table = Table(language);
            Assert.AreEqual(text, table.Translate("hello"));
            Assert.AreEqual(scale, table.CurrentFont.scale);
            Assert.AreEqual("untranslated", table.Translate("untranslated"));
            Assert.AreEqual("unknown", table.Translate("unknown"));
        }

        [Test]
        public void ANewTableChangesNothing()
        {
            Assets.Services(Assets.Make<RecordingLogger>(), locale: Assets.Make<Platform.Null.Locale>());
            var table = Assets.Make<Platform.FontTable>();
            Assert.AreEqual("key", table.Translate("key"));
            Assert.IsTrue(table.CurrentFont.font == null);
            Assert.AreEqual(1f, table.CurrentFont.scale);
        }

        [Test]
        public void TheLocaleIsAskedOnlyForAKnownKey()
        {
            Platform.FontTable table = Table(1);
            DestroyServices();
            Assert.AreEqual("unknown", table.Translate("unknown"));
            Assert.Throws<NullReferenceException>(() => table.Translate("hello"));
            Assert.Throws<NullReferenceException>(() => { FontOverride font = table.CurrentFont; });
        }

        static void DestroyServices()
        {
            KestuEngine.Object.DestroyImmediate(Platform.PlatformServices.Instance.gameObject);
        }
    }
}
