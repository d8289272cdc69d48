using System;
using FPSCounterKit;
using KestuEngine;
using KestuEngine.Profiling;
using KestuTest;
using Object = KestuEngine.Object;

namespace FPSCounterChecks
{
    // The frame-rate counter kit's stand-in on the engine's frame clock (frames of whole 64ths
    // of a second from a whole second, so that every interval holds whole frames).
    public class FPSCounter
    {
        SceneSweep sweep;

        FPSCounterKit.FPSCounter Counter()
        {
            GameHost.Start();
            sweep = new SceneSweep();
            // A whole second on the frame clock, and one measured frame after it.
            GameHost.Frame(Math.Ceiling(GameHost.FrameClock()) + 1.0);
            GameHost.NextFrame(1.0 / 64.0);
            Log.Drain();
            FPSCounterKit.FPSCounter counter = FPSCounterKit.FPSCounter.AddToScene();
            Assert.AreSame(counter, FPSCounterKit.FPSCounter.AddToScene(), "one counter");
            Assert.AreEqual(FPSCounterKit.FPSCounter.ObjectName, counter.name);
            return counter;
        }

        void End()
        {
            Object.DestroyImmediate(FPSCounterKit.FPSCounter.Instance.gameObject);
            Assert.IsNull(FPSCounterKit.FPSCounter.Instance);
            sweep.Sweep();
        }

        static void Frames(int count, int sixtyFourths)
        {
            for (int i = 0; i < count; i++)
                GameHost.NextFrame(sixtyFourths / 64.0);
        }

        [Test]
        public void ReadingsFollowTheFrameClockIntervalByInterval()
        {
            FPSCounterKit.FPSCounter counter = Counter();
            FrameRateCounter fps = counter.fpsCounter;
            fps.Milliseconds = true;
            fps.Average = true;
            fps.AverageSamples = 2;
            fps.MinMax = true;
            fps.minMaxIntervalsToSkip = 1;
            var levels = new System.Collections.Generic.List<FrameRateLevel>();
            fps.OnFpsLevelChange += level => levels.Add(level);
            // Half-second intervals at 64, 32, 16 and 64 frames a second.
            Frames(32, 1);
            Assert.AreEqual(64, fps.LastValue);
            Assert.AreEqual(15.625f, fps.LastMillisecondsValue);
            Assert.AreEqual(-1, fps.LastMinimumValue, "the first interval is skipped");
            Frames(16, 2);
            Assert.AreEqual(32, fps.LastValue);
            Assert.AreEqual(48, fps.LastAverageValue, "the mean of the last two");
            Frames(8, 4);
            Assert.AreEqual(16, fps.LastValue);
            Assert.AreEqual(24, fps.LastAverageValue);
            Frames(32, 1);
            Assert.AreEqual(16, fps.LastMinimumValue);
            Assert.AreEqual(62.5f, fps.LastMinMillisecondsValue);
            Assert.AreEqual(64, fps.LastMaximumValue);
            Assert.AreEqual(new[] {FrameRateLevel.Warning, FrameRateLevel.Critical, FrameRateLevel.Normal}, levels.ToArray());
            fps.Milliseconds = false;
            Assert.AreEqual(0f, fps.LastMillisecondsValue, "cleared when switched off");

            counter.OperationMode = OperationMode.Disabled;
            Frames(8, 4);
            Assert.AreEqual(64, fps.LastValue, "a disabled counter reads nothing");
            Assert.LogIsEmpty();
            End();
        }

        [Test]
        public void MemoryReadingsAreBytesWhenPreciseAndWholeMegabytesOtherwise()
        {
            FPSCounterKit.FPSCounter counter = Counter();
            MemoryCounter memory = counter.memoryCounter;
            memory.MonoUsage = true;
            Frames(32, 1);
            long reserved = Profiler.GetTotalReservedMemoryLong();
            Assert.IsTrue(memory.LastTotalValue > MemoryCounter.BytesInMegabyte && memory.LastAllocatedValue > 0 && memory.LastMonoValue > 0,
                "bytes: " + memory.LastTotalValue + " " + memory.LastAllocatedValue + " " + memory.LastMonoValue);
            memory.Precise = false;
            Assert.IsTrue(Math.Abs(reserved / MemoryCounter.BytesInMegabyte - memory.LastTotalValue) <= 1, "megabytes: " + memory.LastTotalValue);
            End();
        }

        [Test]
        public void TheDeviceTextListsTheChosenItemsOnTheirLines()
        {
            FPSCounterKit.FPSCounter counter = Counter();
            DeviceInfoCounter device = counter.deviceInfoCounter;
            Assert.AreEqual("", device.LastValue, "off at first");
            device.Enabled = true;
            string[] lines = device.LastValue.Split('\n');
            Assert.AreEqual("OS: " + SystemInfo.operatingSystem, lines[0]);
            Assert.AreEqual(7, lines.Length, device.LastValue);
            device.CpuModelNewLine = false;
            device.RamSize = false;
            lines = device.LastValue.Split('\n');
            Assert.AreEqual(5, lines.Length, device.LastValue);
            Assert.IsTrue(lines[0].StartsWith("OS: " + SystemInfo.operatingSystem + ", CPU: "), lines[0]);
            End();
        }

        [Test]
        public void ForcingTheFrameRateSetsTheTargetAndGivesTheOldOneBack()
        {
            FPSCounterKit.FPSCounter counter = Counter();
            int before = Application.targetFrameRate;
            counter.ForceFrameRate = true;
            Assert.AreEqual(-1, Application.targetFrameRate, "as fast as possible");
            counter.ForcedFrameRate = 30;
            Assert.AreEqual(30, Application.targetFrameRate);
            counter.ForceFrameRate = false;
            Assert.AreEqual(before, Application.targetFrameRate);
            End();
        }

        // Each option set out of its range is refused with a logged error and keeps its value.
        [TestCase("UpdateInterval", float.NaN)]
        [TestCase("UpdateInterval", 0.05f)]
        [TestCase("UpdateInterval", 11f)]
        [TestCase("AverageSamples", 101f)]
        [TestCase("ScaleFactor", 0f)]
        [TestCase("FontSize", 0f)]
        [TestCase("ForcedFrameRate", -2f)]
        [TestCase("Anchor", 6f)]
        [TestCase("OperationMode", 3f)]
        [TestCase("BackgroundPadding", 51f)]
        public void OptionsOutOfRangeAreRefused(string option, float value)
        {
            FPSCounterKit.FPSCounter counter = Counter();
            FrameRateCounter fps = counter.fpsCounter;
            Func<object> read;
            Action write;
            switch (option)
            {
                case "UpdateInterval": read = () => fps.UpdateInterval; write = () => fps.UpdateInterval = value; break;
                case "AverageSamples": read = () => fps.AverageSamples; write = () => fps.AverageSamples = (int)value; break;
                case "ScaleFactor": read = () => counter.ScaleFactor; write = () => counter.ScaleFactor = value; break;
                case "FontSize": read = () => counter.FontSize; write = () => counter.FontSize = (int)value; break;
                case "ForcedFrameRate": read = () => counter.ForcedFrameRate; write = () => counter.ForcedFrameRate = (int)value; break;
                case "Anchor": read = () => fps.Anchor; write = () => fps.Anchor = (LabelAnchor)(int)value; break;
                case "OperationMode": read = () => counter.OperationMode; write = () => counter.OperationMode = (OperationMode)(int)value; break;
                default: read = () => counter.BackgroundPadding; write = () => counter.BackgroundPadding = (int)value; break;
            }
            object kept = read();
            write();
            Assert.AreEqual(kept, read(), option + " kept");
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length, "one line");
            Assert.IsTrue(entries[0].message.StartsWith("FPSCounter: ") && entries[0].message.EndsWith(" stays."), entries[0].message);
            write();
            Assert.AreEqual(1, Log.Drain().Length, "refused again");
            End();
        }
    }
}
