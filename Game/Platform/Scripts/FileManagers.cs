using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using KestuEngine;

namespace Platform
{
    // Maps a name to a path under the root and hands it to the concrete operation. The join runs
    // outside the operation's error handling, so a null name reaches the caller; a name that does
    // not stay inside the root is refused before anything touches the disk.
    public abstract class FileManagerBase : ScriptableObject, IFileManager
    {
        public string Name { get { return GetType().Name; } }

        public bool Exists(string name)
        {
            string path = PathOf(name);
            return path != null && ExistsAt(path);
        }

        public string Read(string name)
        {
            string path = PathOf(name);
            return path != null ? ReadAt(path) : null;
        }

        public void Write(string name, string text)
        {
            string path = PathOf(name);
            if (path != null)
                WriteAt(path, text);
        }

        public void Delete(string name)
        {
            string path = PathOf(name);
            if (path != null)
                DeleteAt(path);
        }

        public void Rename(string name, string newName)
        {
            string path = PathOf(name);
            string newPath = path != null ? PathOf(newName) : null;
            if (newPath != null)
                RenameAt(path, newPath);
        }

        string PathOf(string name) { return FileNames.PathUnder(Root, name); }

        public abstract string Root { get; }
        public abstract bool ExistsAt(string path);
        public abstract string ReadAt(string path);
        public abstract void WriteAt(string path, string text);
        public abstract void DeleteAt(string path);
        public abstract void RenameAt(string path, string newPath);
    }

    // Files of the device under the persistent data folder, one body per file.
    public abstract class FileManagerNative : FileManagerBase
    {
        const int BufferSize = 8192;

        public override string Root { get { return Application.persistentDataPath; } }

        public override bool ExistsAt(string path) { return File.Exists(path); }

        public override string ReadAt(string path)
        {
            try
            {
                using (var stream = new FileStream(path, FileMode.Open, FileAccess.ReadWrite, FileShare.None, BufferSize))
                    return ReadStream(stream);
            }
            catch (Exception e)
            {
                Debug.LogWarning("Could not read the save file: " + e.Message);
                return null;
            }
        }

        public override void WriteAt(string path, string text)
        {
            try
            {
                AtomicFile.Write(path, stream => WriteStream(stream, text));
            }
            catch (Exception e)
            {
                Debug.LogWarning("Could not write the save file: " + e.Message);
            }
        }

        public override void DeleteAt(string path) { File.Delete(path); }

        public override void RenameAt(string path, string newPath)
        {
            try
            {
                AtomicFile.MoveIntoPlace(path, newPath);
            }
            catch (Exception e)
            {
                Debug.LogWarning("Could not rename the save file: " + e.Message);
            }
        }

        // The stream stays open for the caller, which makes the body durable before closing it.
        public abstract string ReadStream(Stream stream);
        public abstract void WriteStream(Stream stream, string text);
    }
}

namespace Platform.Native
{
    [CreateAssetMenu(menuName = "Platform/Native/FileManagerText")]
    public class FileManagerText : FileManagerNative
    {
        static readonly Encoding Utf8 = new UTF8Encoding(false);

        public override string ReadStream(Stream stream)
        {
            using (var reader = new StreamReader(stream, Utf8, true, 8192, true))
                return reader.ReadToEnd();
        }

        public override void WriteStream(Stream stream, string text)
        {
            using (var writer = new StreamWriter(stream, Utf8, 8192, true))
                writer.Write(text);
        }
    }

    // A signed 32-bit little-endian count, then that many bytes of the encoded text.
    [CreateAssetMenu(menuName = "Platform/Native/FileManagerBinary")]
    public class FileManagerBinary : FileManagerNative
    {
        static readonly Encoding Utf8 = new UTF8Encoding(false);

        public virtual Encoding Encoding { get { return Utf8; } }

        public virtual byte[] Encode(string text) { return Encoding.GetBytes(text); }

        public virtual string Decode(byte[] bytes) { return Encoding.GetString(bytes); }

        public override void WriteStream(Stream stream, string text)
        {
            byte[] bytes = Encode(text);
            using (var writer = new BinaryWriter(stream, Encoding, true))
            {
                writer.Write(bytes.Length);
                writer.Write(bytes);
            }
        }

        // The count is not trusted: no more is read, or allocated, than the file holds.
        public override string ReadStream(Stream stream)
        {
            using (var reader = new BinaryReader(stream, Encoding, true))
            {
                int count = reader.ReadInt32();
                if (count < 0)
                    throw new InvalidDataException("The body's count is negative (" + count + ")");
                long left = stream.Length - stream.Position;
                return Decode(reader.ReadBytes((int)Math.Min(count, left)));
            }
        }
    }

    // The length-prefixed body holding the UTF-16BE form of the Base64 text of the text's
    // UTF-16BE bytes.
    [CreateAssetMenu(menuName = "Platform/Native/FileManagerObfuscator")]
    public class FileManagerObfuscator : FileManagerBinary
    {
        static readonly Encoding Utf16BigEndian = new UnicodeEncoding(true, false);

        public override Encoding Encoding { get { return Utf16BigEndian; } }

        public override byte[] Encode(string text) { return base.Encode(Convert.ToBase64String(base.Encode(text))); }

        public override string Decode(byte[] bytes) { return base.Decode(Convert.FromBase64String(base.Decode(bytes))); }
    }
}

namespace Platform.Null
{
    [CreateAssetMenu(menuName = "Platform/Null/FileManager")]
    public class FileManager : FileManagerBase
    {
        public override string Root { get { return ""; } }
        public override bool ExistsAt(string path) { return false; }
        public override string ReadAt(string path) { return ""; }
        public override void WriteAt(string path, string text) {}
        public override void DeleteAt(string path) {}
        public override void RenameAt(string path, string newPath) {}
    }
}

namespace Platform.Decorator
{
    [CreateAssetMenu(menuName = "Platform/Decorator/FileManager")]
    public class FileManager : Decorator<IFileManager>, IFileManager
    {
        [SerializeField] FileManagerReference inner;

        protected override Reference<IFileManager> Inner { get { return inner; } }

        public bool Exists(string name)
        {
            LogMessage("Exists");
            bool result = inner.Value.Exists(name);
            LogFormat("Exists {0}: {1}", name, result);
            return result;
        }

        public string Read(string name)
        {
            LogMessage("Read");
            string text = inner.Value.Read(name);
            LogSize("Read", name, text);
            return text;
        }

        public void Write(string name, string text)
        {
            LogMessage("Write");
            inner.Value.Write(name, text);
            LogSize("Wrote", name, text);
        }

        public void Delete(string name)
        {
            LogFormat("Delete {0}", name);
            inner.Value.Delete(name);
        }

        public void Rename(string name, string newName)
        {
            LogFormat("Rename {0} to {1}", name, newName);
            inner.Value.Rename(name, newName);
        }

        void LogSize(string operation, string name, string text)
        {
            LogFormat("{0} {1}: {2}", operation, name, text != null ? text.Length.ToString() : "(nothing)");
            if (logContents)
                LogFormat("{0} {1}: \"{2}\"", operation, name, text);
        }
    }
}

namespace Platform
{
    // Names of files inside a folder. Names come from data, scripts and other devices' files, so
    // none may reach outside its folder: a name that is absolute, empty, holds a character paths
    // may not contain, or whose path, once "." and ".." are resolved, is the folder itself or lies
    // outside it, is refused with a logged error. Symbolic links inside the folder are trusted.
    internal static class FileNames
    {
        static readonly char[] Separators = {Path.DirectorySeparatorChar, Path.AltDirectorySeparatorChar};

        public static bool IsInside(string name)
        {
            if (name.Length == 0 || name.IndexOfAny(Path.GetInvalidPathChars()) >= 0 || Path.IsPathRooted(name))
                return false;
            int depth = 0;
            foreach (string part in name.Split(Separators))
            {
                if (part == "..")
                {
                    if (--depth < 0)
                        return false;
                }
                else if (part.Length != 0 && part != ".")
                {
                    depth++;
                }
            }
            return depth > 0;
        }

        // The path of name under root, or null (the error logged) when the name is refused. A null
        // name is the runtime's argument error.
        public static string PathUnder(string root, string name)
        {
            if (name == null)
                throw new ArgumentNullException("name");
            if (!Accepts(name))
                return null;
            return Path.Combine(root, name);
        }

        // True when name may be used; otherwise the refusal is logged.
        public static bool Accepts(string name)
        {
            if (IsInside(name))
                return true;
            Debug.LogErrorFormat("\"{0}\" is not a file name inside its folder; nothing was done", name.Replace("\0", "\\0"));
            return false;
        }
    }

    // Saves are written beside their place and renamed into it, so a failure or a kill at any
    // point leaves the previous file whole.
    internal static class AtomicFile
    {
        const int BufferSize = 8192;

        [DllImport("__Internal", SetLastError = true)] static extern int rename(string source, string destination);
        [DllImport("__Internal", SetLastError = true)] static extern int open(string path, int flags);
        [DllImport("__Internal", SetLastError = true)] static extern int fsync(int descriptor);
        [DllImport("__Internal")] static extern int close(int descriptor);
        [DllImport("__Internal")] static extern IntPtr strerror(int error);

        const int ReadOnly = 0;

        // The body goes to "<path>.tmp", reaches the disk, and then replaces the file in one
        // rename; on failure the temporary file goes and the exception reaches the caller. A
        // temporary file left by a killed save may be a second name of the save itself, so it is
        // removed and the new one made afresh, never written through.
        public static void Write(string path, Action<Stream> write)
        {
            string temporary = path + ".tmp";
            try
            {
                File.Delete(temporary);
                using (var stream = new FileStream(temporary, FileMode.CreateNew, FileAccess.ReadWrite, FileShare.None, BufferSize))
                {
                    write(stream);
                    stream.Flush(true);
                }
                MoveIntoPlace(temporary, path);
            }
            catch (Exception)
            {
                try
                {
                    File.Delete(temporary);
                }
                catch (Exception)
                {
                    // Nothing was made, or the folder itself is out of reach: the first error says it.
                }
                throw;
            }
        }

        // One rename(2), which replaces the destination in a single step whether or not it
        // exists (the runtime's move makes a second name first), then the folder made durable so
        // that the new name survives a power cut.
        public static void MoveIntoPlace(string source, string destination)
        {
            if (rename(source, destination) != 0)
                throw Failure("Could not move " + source + " to " + destination);
            string folder = Path.GetDirectoryName(Path.GetFullPath(destination));
            int descriptor = open(folder, ReadOnly);
            if (descriptor < 0)
                throw Failure("Could not open the folder " + folder);
            int synced = fsync(descriptor);
            IOException failure = synced != 0 ? Failure("Could not make the folder " + folder + " durable") : null;
            close(descriptor);
            if (failure != null)
                throw failure;
        }

        static IOException Failure(string what)
        {
            int error = Marshal.GetLastWin32Error();
            return new IOException(what + ": " + Marshal.PtrToStringAnsi(strerror(error)));
        }
    }
}
