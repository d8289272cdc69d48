using System.Runtime.CompilerServices;
using KestuEngine.Experimental.Rendering;

namespace KestuEngine.Experimental.Rendering
{
    // Graphics formats and the uses a format is checked for, numbered as the graphics device
    // numbers them.
    public enum GraphicsFormat
    {
    }

    public enum FormatUsage
    {
    }
}

namespace KestuEngine
{
    // Texture and render-texture formats, numbered as the graphics device numbers them.
    public enum TextureFormat
    {
    }

    public enum RenderTextureFormat
    {
    }

    // Facts about the device and its graphics.
    public sealed class SystemInfo
    {
        public static string operatingSystem { get { return GetOperatingSystem(); } }
        public static int operatingSystemFamily { get { return GetOperatingSystemFamily(); } }
        public static string processorType { get { return GetProcessorType(); } }
        public static int processorCount { get { return GetProcessorCount(); } }
        public static int systemMemorySize { get { return GetPhysicalMemoryMB(); } }
        public static string deviceModel { get { return GetDeviceModel(); } }
        public static int graphicsMemorySize { get { return GetGraphicsMemorySize(); } }
        public static string graphicsDeviceName { get { return GetGraphicsDeviceName(); } }
        public static int graphicsDeviceType { get { return GetGraphicsDeviceType(); } }
        public static string graphicsDeviceVersion { get { return GetGraphicsDeviceVersion(); } }
        public static int graphicsShaderLevel { get { return GetGraphicsShaderLevel(); } }

        public static bool SupportsRenderTextureFormat(int format) { return HasRenderTextureNative((RenderTextureFormat)format); }
        public static bool SupportsTextureFormat(int format) { return SupportsTextureFormatNative((TextureFormat)format); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetOperatingSystem();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetOperatingSystemFamily();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetProcessorType();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetProcessorCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPhysicalMemoryMB();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetDeviceModel();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetGraphicsMemorySize();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetGraphicsDeviceName();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetGraphicsDeviceType();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetGraphicsDeviceVersion();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetGraphicsShaderLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool HasRenderTextureNative(RenderTextureFormat format);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SupportsTextureFormatNative(TextureFormat format);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsFormatSupported(GraphicsFormat format, FormatUsage usage);
    }
}
