using System.Text;
using KestuEngine;

namespace FPSCounterKit
{
    // What the device is: system, processor, graphics, memory, screen and model, each item on a
    // line of its own when its new-line flag is set.
    public sealed class DeviceInfoCounter : CounterBase
    {
        bool platform = true;
        bool cpuModel = true;
        bool cpuModelNewLine = true;
        bool gpuModel = true;
        bool gpuModelNewLine = true;
        bool gpuApi = true;
        bool gpuApiNewLine = true;
        bool gpuSpec = true;
        bool gpuSpecNewLine = true;
        bool ramSize = true;
        bool ramSizeNewLine = true;
        bool screenData = true;
        bool screenDataNewLine = true;
        bool deviceModel;
        bool deviceModelNewLine = true;

        public string LastValue { get; private set; }

        // Off until asked for.
        public DeviceInfoCounter() : base(false)
        {
            LastValue = "";
        }

        static bool Playing { get { return Application.isPlaying; } }

        bool Set(ref bool field, bool value)
        {
            if (value == field || !Playing)
                return false;
            field = value;
            Read();
            return true;
        }

        public bool Platform { get { return platform; } set { Set(ref platform, value); } }
        public bool CpuModel { get { return cpuModel; } set { Set(ref cpuModel, value); } }
        public bool CpuModelNewLine { get { return cpuModelNewLine; } set { Set(ref cpuModelNewLine, value); } }
        public bool GpuModel { get { return gpuModel; } set { Set(ref gpuModel, value); } }
        public bool GpuModelNewLine { get { return gpuModelNewLine; } set { Set(ref gpuModelNewLine, value); } }
        public bool GpuApi { get { return gpuApi; } set { Set(ref gpuApi, value); } }
        public bool GpuApiNewLine { get { return gpuApiNewLine; } set { Set(ref gpuApiNewLine, value); } }
        public bool GpuSpec { get { return gpuSpec; } set { Set(ref gpuSpec, value); } }
        public bool GpuSpecNewLine { get { return gpuSpecNewLine; } set { Set(ref gpuSpecNewLine, value); } }
        public bool RamSize { get { return ramSize; } set { Set(ref ramSize, value); } }
        public bool RamSizeNewLine { get { return ramSizeNewLine; } set { Set(ref ramSizeNewLine, value); } }
        public bool ScreenData { get { return screenData; } set { Set(ref screenData, value); } }
        public bool ScreenDataNewLine { get { return screenDataNewLine; } set { Set(ref screenDataNewLine, value); } }
        public bool DeviceModel { get { return deviceModel; } set { Set(ref deviceModel, value); } }
        public bool DeviceModelNewLine { get { return deviceModelNewLine; } set { Set(ref deviceModelNewLine, value); } }

        protected override void OnEnabledChanged()
        {
            Read();
        }

        static void Item(StringBuilder text, bool shown, bool newLine, string item)
        {
            if (!shown)
                return;
            if (text.Length > 0)
                text.Append(newLine ? "\n" : ", ");
            text.Append(item);
        }

        internal override void Read()
        {
            var text = new StringBuilder();
            Item(text, platform, true, "OS: " + SystemInfo.operatingSystem);
            Item(text, cpuModel, cpuModelNewLine, "CPU: " + SystemInfo.processorType + " [" + SystemInfo.processorCount + " cores]");
            Item(text, gpuModel, gpuModelNewLine, "GPU: " + SystemInfo.graphicsDeviceName);
            Item(text, gpuApi, gpuApiNewLine, "GPU API: " + SystemInfo.graphicsDeviceVersion);
            Item(text, gpuSpec, gpuSpecNewLine, "GPU: SM " + SystemInfo.graphicsShaderLevel + ", VRAM " + SystemInfo.graphicsMemorySize + " MB");
            Item(text, ramSize, ramSizeNewLine, "RAM: " + SystemInfo.physicalMemoryMB + " MB");
            Resolution screen = Screen.currentResolution;
            Item(text, screenData, screenDataNewLine, "Screen: " + Screen.width + "x" + Screen.height + " @" + screen.refreshRate + " Hz");
            Item(text, deviceModel, deviceModelNewLine, "Model: " + SystemInfo.deviceModel);
            LastValue = text.ToString();
        }
    }
}
