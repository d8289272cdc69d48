using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine
{
    // Names the scripting type that implements an extension.
    [StructLayout(LayoutKind.Sequential)]
    internal class AudioExtensionDefinition
    {
        internal string assemblyName;
        internal string extensionNamespace;
        internal string extensionTypeName;
        internal Type extensionType;

        internal AudioExtensionDefinition(string assemblyName, string extensionNamespace, string extensionTypeName)
        {
            this.assemblyName = assemblyName;
            this.extensionNamespace = extensionNamespace;
            this.extensionTypeName = extensionTypeName;
        }

        // Resolved once found; a name that resolves to nothing is tried again next time.
        internal Type GetExtensionType()
        {
            if (extensionType == null)
            {
                string name = extensionNamespace + "." + extensionTypeName + ", " + assemblyName;
                extensionType = typeof(AudioExtensionDefinition).Assembly.GetType(extensionNamespace + "." + extensionTypeName, false)
                    ?? Type.GetType(name, false);
            }
            return extensionType;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    internal class AudioSpatializerExtensionDefinition
    {
        internal PropertyName spatializerName;
        internal AudioExtensionDefinition definition;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal class AudioAmbisonicExtensionDefinition
    {
        internal PropertyName ambisonicPluginName;
        internal AudioExtensionDefinition definition;
    }

    // The scripting side of a spatializer or ambisonic decoder on one source.
    [StructLayout(LayoutKind.Sequential)]
    public class AudioSourceExtension : ScriptableObject
    {
        [SerializeField] private AudioSource m_audioSource;
        [NonSerialized] internal int m_ExtensionManagerUpdateIndex = -1;

        public AudioSource audioSource { get { return m_audioSource; } set { m_audioSource = value; } }

        public virtual float ReadExtensionProperty(PropertyName propertyName) { return 0.0f; }
        public virtual void WriteExtensionProperty(PropertyName propertyName, float propertyValue) {}
        public virtual void Play() {}
        public virtual void Stop() {}
        public virtual void ExtensionUpdate() {}

        public void OnDestroy()
        {
            Stop();
            AudioExtensionManager.RemoveExtensionFromManager(this);
            if (audioSource != null)
            {
                if (audioSource.spatializerExtension == this)
                    audioSource.spatializerExtension = null;
                if (audioSource.ambisonicExtension == this)
                    audioSource.ambisonicExtension = null;
            }
        }
    }

    // The scripting side of a spatializer on the listener.
    [StructLayout(LayoutKind.Sequential)]
    public class AudioListenerExtension : ScriptableObject
    {
        [SerializeField] private AudioListener m_audioListener;

        public AudioListener audioListener { get { return m_audioListener; } set { m_audioListener = value; } }

        public virtual float ReadExtensionProperty(PropertyName propertyName) { return 0.0f; }
        public virtual void WriteExtensionProperty(PropertyName propertyName, float propertyValue) {}
        public virtual void ExtensionUpdate() {}
    }

    // Attaches extensions to sources and the listener for the configured plug-ins, updates those
    // of playing sources every audio update and retires them, a few per update, once their source
    // stops. The definition lists start empty; with them empty nothing is ever attached, and the
    // per-update path allocates nothing.
    internal static class AudioExtensionManager
    {
        static List<AudioSpatializerExtensionDefinition> m_ListenerSpatializerExtensionDefinitions = new List<AudioSpatializerExtensionDefinition>();
        static List<AudioSpatializerExtensionDefinition> m_SourceSpatializerExtensionDefinitions = new List<AudioSpatializerExtensionDefinition>();
        static List<AudioAmbisonicExtensionDefinition> m_SourceAmbisonicDecoderExtensionDefinitions = new List<AudioAmbisonicExtensionDefinition>();
        static List<AudioSourceExtension> m_SourceExtensionsToUpdate = new List<AudioSourceExtension>();
        static int m_NextStopIndex = 0;
        static bool m_BuiltinDefinitionsRegistered = false;
        static PropertyName m_SpatializerExtensionName = 0;
        static PropertyName m_ListenerSpatializerExtensionName = 0;

        // Tests reach the lists and the stop index.
        internal static List<AudioSpatializerExtensionDefinition> listenerSpatializerDefinitions { get { return m_ListenerSpatializerExtensionDefinitions; } }
        internal static List<AudioSpatializerExtensionDefinition> sourceSpatializerDefinitions { get { return m_SourceSpatializerExtensionDefinitions; } }
        internal static List<AudioAmbisonicExtensionDefinition> sourceAmbisonicDefinitions { get { return m_SourceAmbisonicDecoderExtensionDefinitions; } }
        internal static List<AudioSourceExtension> extensionsToUpdate { get { return m_SourceExtensionsToUpdate; } }
        internal static int nextStopIndex { get { return m_NextStopIndex; } set { m_NextStopIndex = value; } }
        internal static bool builtinDefinitionsRegistered { get { return m_BuiltinDefinitionsRegistered; } }

        internal static AudioSourceExtension AddSpatializerExtension(AudioSource source)
        {
            if (!source.spatializeInternal)
                return null;
            if (source.spatializerExtension != null)
                return source.spatializerExtension;
            RegisterBuiltinDefinitions();
            foreach (AudioSpatializerExtensionDefinition definition in m_SourceSpatializerExtensionDefinitions)
            {
                if (new PropertyName(AudioSettings.GetSpatializerPluginName()) != definition.spatializerName)
                    continue;
                AudioSourceExtension extension = source.AddSpatializerExtension(definition.definition.GetExtensionType());
                if (extension == null)
                    continue;
                extension.audioSource = source;
                source.spatializerExtension = extension;
                WriteExtensionProperties(extension, definition.definition.GetExtensionType().Name);
                return extension;
            }
            return null;
        }

        internal static AudioSourceExtension AddAmbisonicDecoderExtension(AudioSource source)
        {
            if (source.ambisonicExtension != null)
                return source.ambisonicExtension;
            RegisterBuiltinDefinitions();
            foreach (AudioAmbisonicExtensionDefinition definition in m_SourceAmbisonicDecoderExtensionDefinitions)
            {
                if (new PropertyName(AudioSettings.GetAmbisonicDecoderPluginName()) != definition.ambisonicPluginName)
                    continue;
                AudioSourceExtension extension = source.AddAmbisonicExtension(definition.definition.GetExtensionType());
                if (extension == null)
                    continue;
                extension.audioSource = source;
                source.ambisonicExtension = extension;
                return extension;
            }
            return null;
        }

        internal static AudioListenerExtension AddSpatializerExtension(AudioListener listener)
        {
            if (listener.spatializerExtension != null)
                return listener.spatializerExtension;
            RegisterBuiltinDefinitions();
            foreach (AudioSpatializerExtensionDefinition definition in m_ListenerSpatializerExtensionDefinitions)
            {
                if (new PropertyName(AudioSettings.GetSpatializerPluginName()) != definition.spatializerName
                    && new PropertyName(AudioSettings.GetAmbisonicDecoderPluginName()) != definition.spatializerName)
                    continue;
                AudioListenerExtension extension = listener.AddExtension(definition.definition.GetExtensionType());
                if (extension == null)
                    continue;
                extension.audioListener = listener;
                listener.spatializerExtension = extension;
                WriteExtensionProperties(extension, definition.definition.GetExtensionType().Name);
                return extension;
            }
            return null;
        }

        // Copies the properties the native source stored for this extension, then clears them there.
        // The stored name is set by the first call and kept.
        internal static void WriteExtensionProperties(AudioSourceExtension extension, string extensionName)
        {
            if (m_SpatializerExtensionName == 0)
                m_SpatializerExtensionName = extensionName;
            for (int i = 0; i < extension.audioSource.GetNumExtensionProperties(); i++)
            {
                if (extension.audioSource.ReadExtensionName(i) == m_SpatializerExtensionName)
                    extension.WriteExtensionProperty(extension.audioSource.ReadExtensionPropertyName(i), extension.audioSource.ReadExtensionPropertyValue(i));
            }
            extension.audioSource.ClearExtensionProperties(m_SpatializerExtensionName);
        }

        internal static void WriteExtensionProperties(AudioListenerExtension extension, string extensionName)
        {
            if (m_ListenerSpatializerExtensionName == 0)
                m_ListenerSpatializerExtensionName = extensionName;
            for (int i = 0; i < extension.audioListener.GetNumExtensionProperties(); i++)
            {
                if (extension.audioListener.ReadExtensionName(i) == m_ListenerSpatializerExtensionName)
                    extension.WriteExtensionProperty(extension.audioListener.ReadExtensionPropertyName(i), extension.audioListener.ReadExtensionPropertyValue(i));
            }
            extension.audioListener.ClearExtensionProperties(m_ListenerSpatializerExtensionName);
        }

        internal static void AddExtensionToManager(AudioSourceExtension extension)
        {
            RegisterBuiltinDefinitions();
            if (extension.m_ExtensionManagerUpdateIndex == -1)
            {
                m_SourceExtensionsToUpdate.Add(extension);
                extension.m_ExtensionManagerUpdateIndex = m_SourceExtensionsToUpdate.Count - 1;
            }
        }

        // The last element takes the removed one's slot, so every index stays its list position.
        internal static void RemoveExtensionFromManager(AudioSourceExtension extension)
        {
            int index = extension.m_ExtensionManagerUpdateIndex;
            if (index >= 0 && index < m_SourceExtensionsToUpdate.Count)
            {
                int last = m_SourceExtensionsToUpdate.Count - 1;
                m_SourceExtensionsToUpdate[index] = m_SourceExtensionsToUpdate[last];
                m_SourceExtensionsToUpdate[index].m_ExtensionManagerUpdateIndex = index;
                m_SourceExtensionsToUpdate.RemoveAt(last);
            }
            extension.m_ExtensionManagerUpdateIndex = -1;
        }

        internal static void GetReadyToPlay(AudioSourceExtension extension)
        {
            if (extension != null)
            {
                extension.Play();
                AddExtensionToManager(extension);
            }
        }

        // No extension is built in; the flag only records that the lists were set up.
        internal static void RegisterBuiltinDefinitions()
        {
            if (!m_BuiltinDefinitionsRegistered)
                m_BuiltinDefinitionsRegistered = true;
        }

        internal static void Update()
        {
            RegisterBuiltinDefinitions();
            AudioListener listener = GetAudioListener() as AudioListener;
            if (listener != null)
            {
                AudioListenerExtension extension = AddSpatializerExtension(listener);
                if (extension != null)
                    extension.ExtensionUpdate();
            }
            for (int i = 0; i < m_SourceExtensionsToUpdate.Count; i++)
                m_SourceExtensionsToUpdate[i].ExtensionUpdate();

            if (m_NextStopIndex >= m_SourceExtensionsToUpdate.Count)
                m_NextStopIndex = 0;
            if (m_SourceExtensionsToUpdate.Count != 0)
                RetireStoppedExtensions();
        }

        // Retire a few a time: stopped or gone sources leave the list. Apart from the update so
        // that a frame without extensions never compiles the source queries it makes.
        static void RetireStoppedExtensions()
        {
            int count = m_SourceExtensionsToUpdate.Count;
            int checks = 1 + count / 8;
            for (int i = 0; i < checks; i++)
            {
                if (m_NextStopIndex >= m_SourceExtensionsToUpdate.Count)
                    m_NextStopIndex = 0;
                AudioSourceExtension extension = m_SourceExtensionsToUpdate[m_NextStopIndex];
                if (extension.audioSource != null && extension.audioSource.enabled && extension.audioSource.isPlaying)
                {
                    m_NextStopIndex++;
                    if (m_NextStopIndex >= m_SourceExtensionsToUpdate.Count)
                        m_NextStopIndex = 0;
                }
                else
                {
                    extension.Stop();
                    RemoveExtensionFromManager(extension);
                }
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object GetAudioListener();
    }
}
