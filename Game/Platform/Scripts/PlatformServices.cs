using KestuEngine;

namespace Platform
{
    // The game's one access point to its platform services; the assets are chosen in data.
    public class PlatformServices : SingletonBehaviour<PlatformServices>
    {
        [SerializeField] LoggerReference logger = new LoggerReference();
        [SerializeField] FileManagerReference fileManager = new FileManagerReference();
        [SerializeField] CloudStoreReference cloudStore = new CloudStoreReference();
        [SerializeField] LocaleReference locale = new LocaleReference();

        public static ILogger Logger { get { return Instance.logger.Value; } }
        public static IFileManager FileManager { get { return Instance.fileManager.Value; } }
        public static ICloudStore CloudStore { get { return Instance.cloudStore.Value; } }
        public static ILocale Locale { get { return Instance.locale.Value; } }
    }
}
