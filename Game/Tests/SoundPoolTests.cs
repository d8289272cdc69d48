using System;
using System.Collections.Generic;
using System.Reflection;
using KestuEngine;
using KestuEngine.Audio;
using KestuTest;
using Object = KestuEngine.Object;

namespace PlayTests
{
    public class SoundPool
    {
        // A started pool with the held mixer standing at a whole block; the configuration line drained.
        static global::SoundPool StartedPool()
        {
            GameHost.Start();
            Assert.IsTrue(GameHost.MixBlocks(10));
            global::SoundPool pool = PlaySounds.Pool();
            GameHost.NextFrame(0.02);
            Log.Drain();
            return pool;
        }

        static Dictionary<global::ScheduleKey, SoundPlayer> Scheduled(global::SoundPool pool)
        {
            var field = typeof(global::SoundPool).GetField("scheduled", BindingFlags.NonPublic | BindingFlags.Instance);
            return (Dictionary<global::ScheduleKey, SoundPlayer>)field.GetValue(pool);
        }

        static long Samples(double dspTime)
        {
            return (long)Math.Round(dspTime * GameHost.Rate);
        }

        [Test]
        public void FutureTimesStartOnTheirSampleAndTheCurrentTimeAtOnce()
        {
            global::SoundPool pool = StartedPool();
            var probe = new AudioProbe();
            SoundClip later = PlaySounds.Sound(4800);
            SoundClip now = PlaySounds.Sound(4800);
            double dsp = AudioSettings.dspTime;
            long start = Samples(dsp);
            pool.PlayAtDspTime(later, (start + 1) / (double)GameHost.Rate, 1f);
            pool.PlayAtDspTime(now, dsp, 1f);
            Dictionary<global::ScheduleKey, SoundPlayer> scheduled = Scheduled(pool);
            Assert.AreEqual(2, scheduled.Count);
            foreach (SoundPlayer player in scheduled.Values)
            {
                if (player.source.clip == now.clip)
                {
                    Assert.IsTrue(player.IsPlaying, "a time equal to the DSP time plays at once");
                    Assert.AreEqual(dsp + 0.1, player.endTime);
                }
                else
                {
                    Assert.AreEqual((start + 1) / (double)GameHost.Rate + 0.1, player.endTime);
                }
            }
            GameHost.NextFrame(0.02);
            Assert.IsTrue(GameHost.MixBlocks(2));
            Assert.AreEqual(new long[] {start + 1}, probe.StartsOf(later.clip.name), "one sample in the future");
            Assert.AreEqual(new long[] {start}, probe.StartsOf(now.clip.name));
            Assert.LogIsEmpty();
        }

        [Test]
        public void OnePlayerPerAssetAndDspTime()
        {
            global::SoundPool pool = StartedPool();
            SoundClip sound = PlaySounds.Sound(480);
            double t = AudioSettings.dspTime + 0.5;
            pool.PlayAtDspTime(sound, t, 1f);
            pool.PlayAtDspTime(sound, t, 0.5f);
            Assert.AreEqual(1, pool.ScheduledCount, "one player for one asset at one time");
            Assert.AreEqual(1, Object.FindObjectsOfType<SoundPlayer>().Length - 1, "one instance beside the prefab");
            pool.PlayAtDspTime(sound, t + 0.25, 1f);
            Assert.AreEqual(2, pool.ScheduledCount, "two times, two players");
            pool.PlayAtDspTime(PlaySounds.Sound(sound.clip), t, 1f);
            Assert.AreEqual(3, pool.ScheduledCount, "another asset of the same clip is another sound");
            Assert.LogIsEmpty();
        }

        // The mixer blocks that take the audio clock past the time, and one more: a loop that mixes
        // until then fails rather than mixing without end (0 for a time that is no number).
        static int BlocksUntil(double seconds)
        {
            AudioConfiguration output = AudioSettings.GetConfiguration();
            double blocks = (seconds - AudioSettings.dspTime) * output.sampleRate / output.dspBufferSize;
            return blocks >= 0 && blocks < 1e6 ? (int)Math.Ceiling(blocks) + 1 : 0;
        }

        static string ClockStuck(double seconds)
        {
            return "the audio clock does not reach " + seconds + " in whole blocks: it stands at " + AudioSettings.dspTime +
                (KestuTest.GameScenes.ListenerPaused() ? ", the listener paused" : "");
        }

        [Test]
        public void PlayersReturnAfterTheirClipAndTheMargin()
        {
            global::SoundPool pool = StartedPool();
            SoundClip sound = PlaySounds.Sound(960);
            pool.Play(sound, 1f);
            SoundPlayer player = null;
            foreach (SoundPlayer p in Scheduled(pool).Values)
                player = p;
            double end = player.endTime;
            Assert.AreEqual(AudioSettings.dspTime + 0.02, end);
            GameHost.NextFrame(0.02);
            int blocksLeft = BlocksUntil(end + 0.1);
            while (AudioSettings.dspTime <= end + 0.1)
            {
                Assert.IsTrue(blocksLeft-- > 0, ClockStuck(end + 0.1));
                Assert.AreEqual(1, pool.ScheduledCount, "kept until its end plus the margin has passed");
                Assert.IsTrue(GameHost.MixBlocks(1));
                GameHost.NextFrame(0.02);
            }
            Assert.AreEqual(0, pool.ScheduledCount);
            Assert.IsTrue(player.source.clip == null, "the source was reset");
            pool.Play(sound, 1f);
            Assert.AreEqual(1, pool.ScheduledCount);
            Assert.IsTrue(Scheduled(pool).ContainsValue(player), "the same player again");
        }

        [Test]
        public void AnAudiblePlayerStaysAndAVirtualOneIsReturned()
        {
            global::SoundPool pool = StartedPool();
            AudioConfiguration configuration = AudioSettings.GetConfiguration();
            configuration.numRealVoices = 1;
            Assert.IsTrue(AudioSettings.Reset(configuration));
            GameHost.NextFrame(0.02);
            Log.Drain();
            SoundClip quiet = PlaySounds.Sound(960);
            pool.Play(quiet, 0.05f);
            SoundPlayer player = null;
            foreach (SoundPlayer p in Scheduled(pool).Values)
                player = p;
            player.source.loop = true;
            double end = player.endTime;
            int blocksLeft = BlocksUntil(end + 0.2);
            while (AudioSettings.dspTime <= end + 0.2)
            {
                Assert.IsTrue(blocksLeft-- > 0, ClockStuck(end + 0.2));
                Assert.IsTrue(GameHost.MixBlocks(1));
                GameHost.NextFrame(0.02);
            }
            Assert.IsTrue(player.IsPlaying && !player.IsVirtual, "a looping audible player");
            Assert.AreEqual(1, pool.ScheduledCount, "stays out of the pool");

            var loud = new GameObject("loud").AddComponent<AudioSource>();
            loud.clip = PlaySounds.Clip(48000);
            loud.loop = true;
            loud.Play();
            for (int i = 0; i < 4 && pool.ScheduledCount > 0; i++)
            {
                Assert.IsTrue(GameHost.MixBlocks(1));
                GameHost.NextFrame(0.02);
            }
            Assert.AreEqual(0, pool.ScheduledCount, "the silenced player went back");
            Assert.IsFalse(player.IsPlaying);
            Assert.IsTrue(loud.isPlaying && !loud.isVirtual);
        }

        [Test]
        public void RandomTablePicks()
        {
            GameHost.Start();
            AudioClip a = PlaySounds.Clip(48), b = PlaySounds.Clip(48);
            var table = ScriptableObject.CreateInstance<RandomTable>();
            Assert.IsNull(table.Clip, "no clips, nothing");
            table.clips = new[] {a};
            for (int i = 0; i < 5; i++)
                Assert.AreSame(a, table.Clip, "one clip always");
            table.clips = new[] {a, b};
            table.lastIndex = int.MaxValue;
            var picks = new List<int>();
            for (int i = 0; i < 5; i++)
                picks.Add(table.Clip == a ? 0 : 1);
            Assert.AreEqual(new[] {0, 1, 0, 1, 0}, picks.ToArray(), "the first clip first, then alternating");
            table.keepPick = true;
            Assert.AreSame(a, table.Clip, "the last pick kept");
            Assert.AreSame(a, table.Clip);

            var fresh = ScriptableObject.CreateInstance<RandomTable>();
            fresh.avoidRepeat = false;
            fresh.clips = new[] {a, b};
            var counts = new int[2];
            for (int i = 0; i < 200; i++)
                counts[fresh.Clip == a ? 0 : 1]++;
            Assert.IsTrue(counts[0] > 50 && counts[1] > 50, "both clips drawn: " + counts[0] + "/" + counts[1]);
        }

        [Test]
        public void SoundSelectorClampsAndKeepsItsOwnMixerGroup()
        {
            GameHost.Start();
            AudioMixerGroup own = PlaySounds.MixerGroup("own"), entryGroup = PlaySounds.MixerGroup("entry");
            var entries = new SoundAsset[3];
            for (int i = 0; i < entries.Length; i++)
            {
                SoundClip entry = PlaySounds.Sound(48);
                entry.mixerGroup = entryGroup;
                entry.volume = 0.5f;
                entries[i] = entry;
            }
            var selector = ScriptableObject.CreateInstance<SoundSelector>();
            selector.entries = entries;
            Assert.AreEqual(0, selector.Select(-5));
            Assert.AreEqual(2, selector.Select(99));
            Assert.AreSame(((SoundClip)entries[2]).clip, selector.Clip);
            Assert.AreSame(entryGroup, selector.MixerGroup, "the entry's group without one of its own");
            Assert.AreEqual(1f, selector.Volume, "the selector's own volume");
            selector.mixerGroup = own;
            for (int i = 0; i < 3; i++)
            {
                selector.Select(i);
                Assert.AreSame(own, selector.MixerGroup);
            }
            int random = selector.SelectRandom();
            Assert.IsTrue(random >= 0 && random < 3);
            Assert.AreEqual(random, selector.selected);
        }

        [TestCase(0, 0)]
        [TestCase(44100, 0)]
        [TestCase(0, 1024)]
        public void AudioConfigurationAtStart(int sampleRate, int bufferSize)
        {
            GameHost.Start();
            Assert.IsTrue(GameHost.MixBlocks(4));
            AudioConfiguration before = AudioSettings.GetConfiguration();
            int changes = 0;
            AudioSettings.AudioConfigurationChangeHandler counter = deviceWasChanged => changes++;
            AudioSettings.OnAudioConfigurationChanged += counter;
            double dsp = AudioSettings.dspTime;
            global::SoundPool pool = PlaySounds.Pool();
            pool.sampleRate = sampleRate;
            pool.dspBufferSize = bufferSize;
            GameHost.NextFrame(0.02);
            AudioSettings.OnAudioConfigurationChanged -= counter;
            bool reset = sampleRate > 0 || bufferSize > 0;
            Assert.AreEqual(reset ? 1 : 0, changes, "reset only for an override");
            if (!reset)
                Assert.AreEqual(dsp, AudioSettings.dspTime, "the held output stands where it stood");
            AudioConfiguration after = AudioSettings.GetConfiguration();
            Assert.AreEqual(sampleRate > 0 ? sampleRate : before.sampleRate, after.sampleRate);
            Assert.AreEqual(bufferSize > 0 ? bufferSize : before.dspBufferSize, after.dspBufferSize);
            Assert.AreEqual(before.speakerMode, after.speakerMode);
            Assert.AreEqual(before.numRealVoices, after.numRealVoices);
            Assert.LogContains(string.Format(global::SoundPool.ConfigurationFormat, after.sampleRate, after.speakerMode, after.dspBufferSize,
                after.numRealVoices, after.numVirtualVoices));
        }
    }
}
