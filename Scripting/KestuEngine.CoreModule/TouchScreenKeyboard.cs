using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KestuEngine.Internal;

namespace KestuEngine
{
    // A span of items: the first index and how many.
    [StructLayout(LayoutKind.Sequential)]
    public struct RangeInt
    {
        public int start;
        public int length;

        public RangeInt(int start, int length)
        {
            this.start = start;
            this.length = length;
        }

        public int end { get { return start + length; } }
    }

    // The platform keyboard layouts; the engine numbers them from 0.
    public enum TouchScreenKeyboardType
    {
        Default = 0,
        ASCIICapable = 1,
        NumbersAndPunctuation = 2,
        URL = 3,
        NumberPad = 4,
        PhonePad = 5,
        NamePhonePad = 6,
        EmailAddress = 7,
        NintendoNetworkAccount = 8,
        Social = 9,
        Search = 10,
    }

    // The creation arguments as the native constructor reads them (24 bytes, by reference).
    [StructLayout(LayoutKind.Sequential)]
    internal struct TouchScreenKeyboard_InternalConstructorHelperArguments
    {
        public uint keyboardType;
        public uint autocorrection;
        public uint multiline;
        public uint secure;
        public uint alert;
        public int characterLimit;
    }

    // The platform's on-screen keyboard. Native code reads the handle at byte 16; the finaliser
    // runs on the runtime's finaliser thread, and the native release defers itself to the main
    // thread.
    [StructLayout(LayoutKind.Sequential)]
    public class TouchScreenKeyboard
    {
        internal IntPtr m_Ptr;
#pragma warning disable 0649
        bool m_CanGetSelection;
        bool m_CanSetSelection;
#pragma warning restore 0649

        public TouchScreenKeyboard(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure,
            bool alert, string textPlaceholder, int characterLimit)
        {
            TouchScreenKeyboard_InternalConstructorHelperArguments arguments = new TouchScreenKeyboard_InternalConstructorHelperArguments();
            arguments.keyboardType = Convert.ToUInt32(keyboardType);
            arguments.autocorrection = Convert.ToUInt32(autocorrection);
            arguments.multiline = Convert.ToUInt32(multiline);
            arguments.secure = Convert.ToUInt32(secure);
            arguments.alert = Convert.ToUInt32(alert);
            arguments.characterLimit = characterLimit;
            m_Ptr = TouchScreenKeyboard_InternalConstructorHelper(ref arguments, text, textPlaceholder);
        }

        ~TouchScreenKeyboard()
        {
            Destroy();
        }

        // Releases the native keyboard once; later calls find the handle zero.
        void Destroy()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                Internal_Destroy(m_Ptr);
                m_Ptr = IntPtr.Zero;
            }
            GC.SuppressFinalize(this);
        }

        public static TouchScreenKeyboard Open(string text, [DefaultValue("TouchScreenKeyboardType.Default")] TouchScreenKeyboardType keyboardType,
            [DefaultValue("true")] bool autocorrection, [DefaultValue("false")] bool multiline, [DefaultValue("false")] bool secure,
            [DefaultValue("false")] bool alert, [DefaultValue("\"\"")] string textPlaceholder, [DefaultValue("0")] int characterLimit)
        {
            return new TouchScreenKeyboard(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder, characterLimit);
        }

        public static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure,
            bool alert, string textPlaceholder)
        {
            return Open(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder, 0);
        }

        public static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure,
            bool alert)
        {
            return Open(text, keyboardType, autocorrection, multiline, secure, alert, "", 0);
        }

        public static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure)
        {
            return Open(text, keyboardType, autocorrection, multiline, secure, false, "", 0);
        }

        public static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline)
        {
            return Open(text, keyboardType, autocorrection, multiline, false, false, "", 0);
        }

        public static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType, bool autocorrection)
        {
            return Open(text, keyboardType, autocorrection, false, false, false, "", 0);
        }

        public static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType)
        {
            return Open(text, keyboardType, true, false, false, false, "", 0);
        }

        public static TouchScreenKeyboard Open(string text)
        {
            return Open(text, TouchScreenKeyboardType.Default, true, false, false, false, "", 0);
        }

        public static bool isSupported { get { return IsSupportedOnPlatform(Application.platform); } }

        // The platforms with an on-screen keyboard, by platform code.
        internal static bool IsSupportedOnPlatform(int platform)
        {
            if (platform == 18 || platform == 19 || platform == 20)
                return false;
            return platform == 8 || platform == 11 || platform == 31 || platform == 32;
        }

        public bool canGetSelection { get { return m_CanGetSelection; } }
        public bool canSetSelection { get { return m_CanSetSelection; } }

        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool hideInput { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public extern bool active
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The keyboard's status code.
        public extern int status { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern int characterLimit { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public RangeInt selection
        {
            get
            {
                int start = 0;
                int length = 0;
                GetSelection(out start, out length);
                return new RangeInt(start, length);
            }
            set
            {
                if (value.start < 0 || value.length < 0)
                    throw new ArgumentOutOfRangeException("selection", "Selection is out of range.");
                string current = text;
                if (current.Length < value.start + value.length)
                    throw new ArgumentOutOfRangeException("selection", "Selection is out of range.");
                SetSelection(value.start, value.length);
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr TouchScreenKeyboard_InternalConstructorHelper(ref TouchScreenKeyboard_InternalConstructorHelperArguments arguments,
            string text, string textPlaceholder);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Destroy(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSelection(out int start, out int length);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSelection(int start, int length);
    }
}
