using System;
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
        Alpha8 = 1,
        ARGB4444 = 2,
        RGB24 = 3,
        RGBA32 = 4,
        ARGB32 = 5,
        ARGBFloat = 6,
        RGB565 = 7,
        BGR24 = 8,
        R16 = 9,
        DXT1 = 10,
        DXT3 = 11,
        DXT5 = 12,
        RGBA4444 = 13,
        BGRA32 = 14,
        RHalf = 15,
        RGHalf = 16,
        RGBAHalf = 17,
        RFloat = 18,
        RGFloat = 19,
        RGBAFloat = 20,
        YUY2 = 21,
        RGB9E5Float = 22,
        RGBFloat = 23,
        BC6H = 24,
        BC7 = 25,
        BC4 = 26,
        BC5 = 27,
        DXT1_Crunch = 28,
        DXT5_Crunch = 29,
        PVRTC_RGB_2BPP = 30,
        PVRTC_RGBA_2BPP = 31,
        PVRTC_RGB_4BPP = 32,
        PVRTC_RGBA_4BPP = 33,
        ETC_RGB = 34,
        EAC_R = 41,
        EAC_R_Signed = 42,
        EAC_RG = 43,
        EAC_RG_Signed = 44,
        ETC2_RGB = 45,
        ETC2_RGBA_Punchthrough = 46,
        ETC2_RGBA = 47,
        ASTC_RGB_4X4 = 48,
        ASTC_RGB_5X5 = 49,
        ASTC_RGB_6X6 = 50,
        ASTC_RGB_8X8 = 51,
        ASTC_RGB_10X10 = 52,
        ASTC_RGB_12X12 = 53,
        ASTC_RGBA_4X4 = 54,
        ASTC_RGBA_5X5 = 55,
        ASTC_RGBA_6X6 = 56,
        ASTC_RGBA_8X8 = 57,
        ASTC_RGBA_10X10 = 58,
        ASTC_RGBA_12X12 = 59,
        ETC_RGB_Variant = 60,
        ETC_RGBA_Variant = 61,
        RG16 = 62,
        R8 = 63,
        ETC_RGB_Crunch = 64,
        ETC2_RGBA_Crunch = 65,
    }

    public enum RenderTextureFormat
    {
        RGBA32 = 0,
        Depth = 1,
        RGBAHalf = 2,
        Shadowmap = 3,
        RGB565 = 4,
        ARGB4444 = 5,
        ARGB1555 = 6,
        Default = 7,
        RGB10A2 = 8,
        DefaultHDR = 9,
        RGBA64 = 10,
        RGBAFloat = 11,
        RGFloat = 12,
        RGHalf = 13,
        RFloat = 14,
        RHalf = 15,
        R8 = 16,
        RGBAInt = 17,
        RGInt = 18,
        RInt = 19,
        BGRA32 = 20,
        Video = 21,
        RG11B10Float = 22,
        RG32 = 23,
        RGBA64UInt = 24,
        RG16 = 25,
        BGRA10XR = 26,
        BGR10XR = 27,
        R16 = 28,
    }

    // Facts about the device and its graphics.
    public sealed class SystemInfo
    {
        public static string operatingSystem { get { return GetOperatingSystem(); } }
        public static int operatingSystemFamily { get { return GetOperatingSystemFamily(); } }
        public static string processorType { get { return GetProcessorType(); } }
        public static int processorCount { get { return GetProcessorCount(); } }
        public static int physicalMemoryMB { get { return GetPhysicalMemoryMB(); } }
        public static string deviceModel { get { return GetDeviceModel(); } }
        public static int graphicsMemorySize { get { return GetGraphicsMemorySize(); } }
        public static string graphicsDeviceName { get { return GetGraphicsDeviceName(); } }
        public static int graphicsDeviceType { get { return GetGraphicsDeviceType(); } }
        public static string graphicsDeviceVersion { get { return GetGraphicsDeviceVersion(); } }
        public static int graphicsShaderLevel { get { return GetGraphicsShaderLevel(); } }

        // A value outside the enumeration is refused here rather than asked of the device.
        public static bool SupportsRenderTextureFormat(RenderTextureFormat format)
        {
            if (!IsValidEnumValue(format))
                throw new ArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
            return HasRenderTextureNative(format);
        }

        public static bool SupportsTextureFormat(TextureFormat format)
        {
            if (!IsValidEnumValue(format))
                throw new ArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
            return SupportsTextureFormatNative(format);
        }

        static bool IsValidEnumValue(Enum value)
        {
            return Enum.IsDefined(value.GetType(), value);
        }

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
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsFormatSupported(GraphicsFormat format, FormatUsage usage);
    }
}
