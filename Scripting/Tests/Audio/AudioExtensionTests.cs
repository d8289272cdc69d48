using System;
using KestuEngine;
using KestuEngine.Experimental.Audio;

namespace KestuTest
{
    // The audio extension manager with its lists as the player has them (no definitions), its
    // update list and stop checks with extensions put there by hand, the clip callbacks and the
    // sample provider's disposal.
    public class AudioExtensionTests
    {
        class CountingExtension : AudioSourceExtension
        {
            public int updates;
            public int stops;
            public string written = "";
            public override void ExtensionUpdate() { ++updates; }
            public override void Stop() { ++stops; }
            public override void WriteExtensionProperty(PropertyName propertyName, float propertyValue)
            {
                written += propertyName.id + "=" + propertyValue + ";";
            }
        }

        static CountingExtension[] Enlist(int count)
        {
            CountingExtension[] extensions = new CountingExtension[count];
            for (int i = 0; i < count; i++)
            {
                extensions[i] = ScriptableObject.CreateInstance<CountingExtension>();
                AudioExtensionManager.AddExtensionToManager(extensions[i]);
            }
            return extensions;
        }

        static void Retire(CountingExtension[] extensions)
        {
            foreach (CountingExtension extension in extensions)
                KestuEngine.Object.DestroyImmediate(extension);
            Assert.AreEqual(0, AudioExtensionManager.extensionsToUpdate.Count);
            AudioExtensionManager.nextStopIndex = 0;
        }

        static void AssertIndicesArePositions()
        {
            for (int i = 0; i < AudioExtensionManager.extensionsToUpdate.Count; i++)
                Assert.AreEqual(i, AudioExtensionManager.extensionsToUpdate[i].m_ExtensionManagerUpdateIndex);
        }

        [Test]
        public void WithoutDefinitionsTheHooksOnlyRegisterAndAllocateNothing()
        {
            AudioSource source = new GameObject("Source").AddComponent<AudioSource>();
            AudioSettings.InvokeOnAudioSourcePlay(source);
            AudioSettings.InvokeOnAudioManagerUpdate();
            Assert.IsTrue(AudioExtensionManager.builtinDefinitionsRegistered);
            long before = Alloc.Count();
            for (int i = 0; i < 100; i++)
            {
                AudioSettings.InvokeOnAudioSourcePlay(source);
                AudioSettings.InvokeOnAudioManagerUpdate();
            }
            long allocated = Alloc.Count() - before;
            Assert.AreEqual(0L, allocated, "managed allocations");
            Assert.IsNull(source.spatializerExtension);
            Assert.IsNull(source.ambisonicExtension);
            Assert.AreEqual(0, AudioExtensionManager.extensionsToUpdate.Count);
            Assert.AreEqual(0, AudioExtensionManager.sourceSpatializerDefinitions.Count + AudioExtensionManager.sourceAmbisonicDefinitions.Count
                + AudioExtensionManager.listenerSpatializerDefinitions.Count);
            Assert.LogIsEmpty();
        }

        [Test]
        public void AnExtensionIsListedOnceAndRemovalsKeepTheIndices()
        {
            CountingExtension[] extensions = Enlist(4);
            AudioExtensionManager.AddExtensionToManager(extensions[1]);
            Assert.AreEqual(4, AudioExtensionManager.extensionsToUpdate.Count);
            AssertIndicesArePositions();

            AudioExtensionManager.RemoveExtensionFromManager(extensions[3]);
            Assert.AreEqual(-1, extensions[3].m_ExtensionManagerUpdateIndex);
            AudioExtensionManager.RemoveExtensionFromManager(extensions[3]);
            AudioExtensionManager.RemoveExtensionFromManager(extensions[0]);
            Assert.AreSame(extensions[2], AudioExtensionManager.extensionsToUpdate[0]);
            AssertIndicesArePositions();
            AudioExtensionManager.RemoveExtensionFromManager(extensions[1]);
            AudioExtensionManager.RemoveExtensionFromManager(extensions[2]);
            Assert.AreEqual(0, AudioExtensionManager.extensionsToUpdate.Count);
            Assert.AreEqual(-1, extensions[2].m_ExtensionManagerUpdateIndex);
            Retire(extensions);
        }

        [Test]
        public void OneUpdateChecksOnePlusAnEighthForStopping()
        {
            CountingExtension[] extensions = Enlist(17);
            AudioSettings.InvokeOnAudioManagerUpdate();
            int stopped = 0;
            foreach (CountingExtension extension in extensions)
            {
                Assert.AreEqual(1, extension.updates);
                stopped += extension.stops;
            }
            // No extension has a playing source: each check retires the one it finds.
            Assert.AreEqual(3, stopped);
            Assert.AreEqual(14, AudioExtensionManager.extensionsToUpdate.Count);
            AssertIndicesArePositions();
            Retire(extensions);
        }

        [Test]
        public void ADestroyedExtensionLeavesItsSource()
        {
            AudioSource source = new GameObject("Source").AddComponent<AudioSource>();
            CountingExtension extension = ScriptableObject.CreateInstance<CountingExtension>();
            extension.audioSource = source;
            source.spatializerExtension = extension;
            AudioExtensionManager.GetReadyToPlay(extension);
            Assert.AreEqual(0, extension.m_ExtensionManagerUpdateIndex);
            Assert.AreSame(extension, source.AddSpatializerExtension(typeof(CountingExtension)));
            KestuEngine.Object.DestroyImmediate(extension);
            Assert.IsNull(source.spatializerExtension);
            Assert.AreEqual(0, AudioExtensionManager.extensionsToUpdate.Count);
            Assert.IsNull(source.AddAmbisonicExtension(typeof(ScriptableObject)));
        }

        [Test]
        public void AClipWithoutAReaderLeavesTheBufferAsHandedOver()
        {
            AudioClip clip = (AudioClip)Activator.CreateInstance(typeof(AudioClip), true);
            float[] data = {1.0f, 2.0f};
            clip.InvokePCMReaderCallback_Internal(data);
            clip.InvokePCMSetPositionCallback_Internal(5);
            Assert.AreEqual(new[] {1.0f, 2.0f}, data);
            int position = -1;
            clip.m_PCMSetPositionCallback += p => position = p;
            clip.InvokePCMSetPositionCallback_Internal(5);
            Assert.AreEqual(5, position);
        }

        [Test]
        public void AProviderUnlinksOnceAndAnUnlinkedOneNever()
        {
            AudioSampleProvider provider = (AudioSampleProvider)Activator.CreateInstance(typeof(AudioSampleProvider), true);
            provider.Dispose();
            provider.id = AudioHost.NewSampleProvider(provider);
            Assert.AreSame(provider, AudioHost.SampleProviderObject());
            provider.Dispose();
            Assert.IsNull(AudioHost.SampleProviderObject());
            Assert.AreEqual(0u, provider.id);
            // An id no native provider has changes nothing.
            provider.id = 7777;
            provider.Dispose();
            Assert.AreEqual(0u, provider.id);

            uint heard = 0;
            provider.sampleFramesAvailable += (p, frames) => heard += frames;
            provider.InvokeSampleFramesAvailable(64);
            provider.InvokeSampleFramesOverflow(32);
            Assert.AreEqual(64u, heard);
        }

        // A producer thread that queues more than the one-second queue holds reaches the linked
        // object's overflow event with the frames it discarded.
        [Test]
        public void AnOverflowOnTheProducerThreadReachesTheScript()
        {
            AudioSampleProvider provider = (AudioSampleProvider)Activator.CreateInstance(typeof(AudioSampleProvider), true);
            provider.id = AudioHost.NewSampleProvider(provider);
            uint dropped = 0;
            AudioSampleProvider reported = null;
            provider.sampleFramesOverflow += (p, frames) => { reported = p; dropped += frames; };
            Assert.AreEqual(8000u, AudioHost.QueueSampleFramesOnThread(12000));
            Assert.AreSame(provider, reported);
            Assert.AreEqual(4000u, dropped);
            provider.Dispose();
            Assert.AreEqual(0u, AudioHost.QueueSampleFramesOnThread(10));
            Assert.AreEqual(4000u, dropped);
        }

        // The records the native source keeps for the spatializer reach the extension when it gets
        // ready; then that extension's records, adjacent ones included, are gone and the others stay.
        [Test]
        public void AnExtensionTakesItsPropertiesAndTheSourceDropsThem()
        {
            AudioSource source = new GameObject("Source").AddComponent<AudioSource>();
            int mine = new PropertyName("TestSpatializer").id, other = new PropertyName("Other").id;
            AudioHost.WriteExtensionProperty(source, other, 5, 0.5f);
            AudioHost.WriteExtensionProperty(source, mine, 1, 1.0f);
            AudioHost.WriteExtensionProperty(source, mine, 2, 2.0f);
            AudioHost.WriteExtensionProperty(source, other, 6, 0.75f);
            Assert.AreEqual(4, source.GetNumExtensionProperties());
            Assert.AreEqual(0, source.ReadExtensionName(4).id);
            Assert.AreEqual(0, source.ReadExtensionPropertyName(-1).id);
            Assert.AreEqual(0.0f, source.ReadExtensionPropertyValue(4));

            CountingExtension extension = ScriptableObject.CreateInstance<CountingExtension>();
            extension.audioSource = source;
            AudioExtensionManager.WriteExtensionProperties(extension, "TestSpatializer");
            Assert.AreEqual("1=1;2=2;", extension.written);
            Assert.AreEqual(2, source.GetNumExtensionProperties());
            Assert.AreEqual(other, source.ReadExtensionName(0).id);
            Assert.AreEqual(other, source.ReadExtensionName(1).id);
            Assert.AreEqual(1.25f, source.ReadExtensionPropertyValue(0) + source.ReadExtensionPropertyValue(1));
            KestuEngine.Object.DestroyImmediate(extension);
        }

        // A listener keeps its records as a source does; reads outside them answer 0.
        [Test]
        public void AListenerDropsEveryRecordOfAnExtension()
        {
            AudioListener listener = new GameObject("Ears").AddComponent<AudioListener>();
            PropertyName mine = new PropertyName("TestListenerSpatializer");
            AudioHost.WriteExtensionProperty(listener, mine.id, 1, 1.0f);
            AudioHost.WriteExtensionProperty(listener, mine.id, 2, 2.0f);
            AudioHost.WriteExtensionProperty(listener, 99, 3, 3.0f);
            Assert.AreEqual(3, listener.GetNumExtensionProperties());
            Assert.AreEqual(2, listener.ReadExtensionPropertyName(1).id);
            Assert.AreEqual(2.0f, listener.ReadExtensionPropertyValue(1));
            listener.ClearExtensionProperties(mine);
            Assert.AreEqual(1, listener.GetNumExtensionProperties());
            Assert.AreEqual(99, listener.ReadExtensionName(0).id);
            Assert.AreEqual(0, listener.ReadExtensionName(1).id);
        }
    }
}
