#include "Kits/CoreText/CTFont.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <fontconfig/fontconfig.h>
#include "Kits/Sim/SimConfig.h"

namespace
{
void ForgetFontCatalogue();
}

// A simulator reset reads the installed fonts again, as a fresh device would.
KITS_OBJC_IMPLEMENT_CLASS(CTFontDescriptor, [](kits::objc::Class*) { kits::sim::AddResetHook(&ForgetFontCatalogue); })
KITS_OBJC_IMPLEMENT_CLASS(CTFont, nullptr)

namespace
{
struct CatalogueFont
{
    CTFontDescriptorAttributes attributes;
    int weight = FC_WEIGHT_REGULAR;
    int width = FC_WIDTH_NORMAL;
};

struct Catalogue
{
    std::string folder;
    FcConfig* config = nullptr;
    std::vector<CatalogueFont> fonts;
    // Family name -> indices of its fonts, sorted by font name.
    std::map<std::string, std::vector<size_t>> families;
    std::map<std::string, size_t> byName;

    ~Catalogue()
    {
        if (config != nullptr)
            FcConfigDestroy(config);
    }
};

std::mutex s_CatalogueLock;
std::shared_ptr<Catalogue> s_Catalogue;

void ForgetFontCatalogue()
{
    std::lock_guard<std::mutex> lock(s_CatalogueLock);
    s_Catalogue = nullptr;
}

std::string PatternString(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    return FcPatternGetString(pattern, object, 0, &value) == FcResultMatch && value != nullptr
        ? std::string(reinterpret_cast<const char*>(value)) : std::string();
}

int PatternInteger(FcPattern* pattern, const char* object, int fallback)
{
    int value = 0;
    return FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

CatalogueFont FontFromPattern(FcPattern* pattern)
{
    CatalogueFont font;
    CTFontDescriptorAttributes& a = font.attributes;
    a.familyName = PatternString(pattern, FC_FAMILY);
    a.styleName = PatternString(pattern, FC_STYLE);
    a.url = PatternString(pattern, FC_FILE);
    a.name = PatternString(pattern, FC_POSTSCRIPT_NAME);
    if (a.name.empty())
        a.name = PatternString(pattern, FC_FULLNAME);
    a.hasFamilyName = !a.familyName.empty();
    a.hasStyleName = !a.styleName.empty();
    a.hasURL = !a.url.empty();
    a.hasName = !a.name.empty();
    font.weight = PatternInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    font.width = PatternInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    const int slant = PatternInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    a.symbolicTraits = (font.weight >= FC_WEIGHT_BOLD ? kCTFontTraitBold : 0u) | (slant != FC_SLANT_ROMAN ? kCTFontTraitItalic : 0u);
    a.hasTraits = true;
    return font;
}

FcConfig* LoadConfig(const std::string& folder)
{
    if (folder.empty())
        return FcInitLoadConfigAndFonts();
    FcConfig* config = FcConfigCreate();
    if (config == nullptr)
        return nullptr;
    // File by file: a folder would be cached, and the simulated device has no cache folder. A
    // missing folder adds nothing: a device without fonts.
    if (DIR* directory = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(directory))
        {
            const std::string path = folder + "/" + entry->d_name;
            struct stat status;
            if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
                FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()));
        }
        closedir(directory);
    }
    return config;
}

// The catalogue for the simulator's current font folder.
std::shared_ptr<Catalogue> CurrentCatalogue()
{
    const std::string folder = kits::sim::GetConfig().fontFolder;
    std::lock_guard<std::mutex> lock(s_CatalogueLock);
    if (s_Catalogue != nullptr && s_Catalogue->folder == folder)
        return s_Catalogue;
    auto catalogue = std::make_shared<Catalogue>();
    catalogue->folder = folder;
    catalogue->config = LoadConfig(folder);
    if (catalogue->config != nullptr)
    {
        FcPattern* all = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_WEIGHT,
            FC_WIDTH, FC_SLANT, nullptr);
        FcFontSet* set = FcFontList(catalogue->config, all, objects);
        for (int i = 0; set != nullptr && i < set->nfont; ++i)
        {
            CatalogueFont font = FontFromPattern(set->fonts[i]);
            // Faces without a family or a name cannot be asked for; a name is listed once.
            if (!font.attributes.hasFamilyName || !font.attributes.hasName || catalogue->byName.count(font.attributes.name) != 0)
                continue;
            catalogue->byName.emplace(font.attributes.name, catalogue->fonts.size());
            catalogue->fonts.push_back(std::move(font));
        }
        if (set != nullptr)
            FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(all);
    }
    for (size_t i = 0; i < catalogue->fonts.size(); ++i)
        catalogue->families[catalogue->fonts[i].attributes.familyName].push_back(i);
    for (auto& family : catalogue->families)
        std::sort(family.second.begin(), family.second.end(), [&](size_t a, size_t b) {
            return catalogue->fonts[a].attributes.name < catalogue->fonts[b].attributes.name;
        });
    s_Catalogue = catalogue;
    return catalogue;
}

// Lower is better: the asked-for traits first, then normal width, then the weight nearest the
// one the traits ask for.
int MatchCost(const CatalogueFont& font, CTFontSymbolicTraits wanted)
{
    const CTFontSymbolicTraits have = font.attributes.symbolicTraits;
    int cost = ((have ^ wanted) & kCTFontTraitBold) != 0 ? 1 << 20 : 0;
    cost += ((have ^ wanted) & kCTFontTraitItalic) != 0 ? 1 << 19 : 0;
    cost += std::abs(font.width - FC_WIDTH_NORMAL) << 10;
    cost += std::abs(font.weight - ((wanted & kCTFontTraitBold) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR));
    return cost;
}
}

std::vector<std::string> CTFontManagerCopyAvailableFontFamilyNames()
{
    const std::shared_ptr<Catalogue> catalogue = CurrentCatalogue();
    std::vector<std::string> names;
    names.reserve(catalogue->families.size());
    for (const auto& family : catalogue->families)
        names.push_back(family.first);
    return names;
}

std::vector<std::string> CTFontManagerCopyAvailableFontNamesForFamily(const std::string& family)
{
    const std::shared_ptr<Catalogue> catalogue = CurrentCatalogue();
    std::vector<std::string> names;
    const auto it = catalogue->families.find(family);
    if (it != catalogue->families.end())
        for (size_t index : it->second)
            names.push_back(catalogue->fonts[index].attributes.name);
    return names;
}

kits::Ref<CTFontDescriptor> CTFontDescriptorCreateWithNameAndSize(const std::string& name, double)
{
    const std::shared_ptr<Catalogue> catalogue = CurrentCatalogue();
    const auto it = catalogue->byName.find(name);
    if (it == catalogue->byName.end())
        return nullptr;
    return kits::New<CTFontDescriptor>(catalogue->fonts[it->second].attributes);
}

kits::Ref<CTFontDescriptor> CTFontDescriptorCreateWithAttributes(const CTFontDescriptorAttributes& attributes)
{
    return kits::New<CTFontDescriptor>(attributes);
}

kits::Ref<CTFontDescriptor> CTFontDescriptorCreateMatchingFontDescriptor(const CTFontDescriptor* descriptor, bool familyMandatory)
{
    if (descriptor == nullptr)
        return nullptr;
    const CTFontDescriptorAttributes& wanted = descriptor->attributes();
    const std::shared_ptr<Catalogue> catalogue = CurrentCatalogue();
    const CatalogueFont* best = nullptr;
    int bestCost = 0;
    for (const CatalogueFont& font : catalogue->fonts)
    {
        if ((familyMandatory || wanted.hasFamilyName) &&
            (!wanted.hasFamilyName || strcasecmp(font.attributes.familyName.c_str(), wanted.familyName.c_str()) != 0))
            continue;
        const int cost = MatchCost(font, wanted.hasTraits ? wanted.symbolicTraits : 0);
        if (best == nullptr || cost < bestCost || (cost == bestCost && font.attributes.name < best->attributes.name))
        {
            best = &font;
            bestCost = cost;
        }
    }
    return best != nullptr ? kits::New<CTFontDescriptor>(best->attributes) : nullptr;
}

kits::Ref<CTFont> CTFontCreateUIFontForLanguage(CTFontUIFontType type, double, const char*)
{
    if (type != kCTFontUIFontSystem)
        return nullptr;
    const std::shared_ptr<Catalogue> catalogue = CurrentCatalogue();
    if (catalogue->config == nullptr || catalogue->fonts.empty())
        return nullptr;
    kits::Ref<CTFontDescriptor> descriptor;
    {
        std::lock_guard<std::mutex> lock(s_CatalogueLock);
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        FcConfigSubstitute(catalogue->config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(catalogue->config, pattern, &result);
        if (match != nullptr)
        {
            // The face the configuration picks, as the catalogue describes it.
            const auto it = catalogue->byName.find(FontFromPattern(match).attributes.name);
            if (it != catalogue->byName.end())
                descriptor = kits::New<CTFontDescriptor>(catalogue->fonts[it->second].attributes);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    return descriptor != nullptr ? kits::New<CTFont>(descriptor) : nullptr;
}

kits::Ref<CTFontDescriptor> CTFontCopyFontDescriptor(const CTFont* font)
{
    return font != nullptr ? font->descriptor() : nullptr;
}

bool CFURLGetFileSystemRepresentation(const std::string& url, bool, char* buffer, size_t bufferSize)
{
    if (buffer == nullptr || url.size() + 1 > bufferSize || url.find('\0') != std::string::npos)
        return false;
    memcpy(buffer, url.c_str(), url.size() + 1);
    return true;
}
