// The TextGenerator internal calls. The managed generator keeps its native object's address in
// its first field; the finaliser releases it from the runtime's finaliser thread, so the release
// waits for the main thread's job list there.
#include "Modules/TextRendering/TextGenerator.bindings.h"
#include <cstring>
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Threads/Thread.h"

namespace
{
using TextRendering::TextGenerator;
constexpr MemLabelId kGeneratorLabel = MemLabelIdentifier::Font;

intptr_t TextGenerator_Internal_Create()
{
    return reinterpret_cast<intptr_t>(KESTU_NEW(TextGenerator, kGeneratorLabel));
}

void DestroyGenerator(void* generator)
{
    KESTU_DELETE(static_cast<TextGenerator*>(generator), kGeneratorLabel);
}

void TextGenerator_Internal_Destroy(intptr_t pointer)
{
    if (pointer == 0)
        return;
    void* generator = reinterpret_cast<void*>(pointer);
    if (!Thread::CurrentThreadIsMainThread() && IsJobQueueCreated())
    {
        GetBackgroundJobQueue().ScheduleMainThreadJob(&DestroyGenerator, generator);
        return;
    }
    DestroyGenerator(generator);
}

// Runs with nothing to destroy on the stack, so that a raised exception unwinds safely.
ScriptingBool TextGenerator_Populate_Internal_Injected(ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font,
    const ColorRGBAf* color, int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style, ScriptingBool richText, ScriptingBool bestFit,
    int32_t bestFitMinSize, int32_t bestFitMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow, ScriptingBool fitExtentsToText,
    int32_t anchor, float extentsWidth, float extentsHeight, float pivotX, float pivotY, ScriptingBool continuePastHeight,
    ScriptingBool glyphEdgeAlignment, uint32_t* error)
{
    TextGenerator& generator = CoreBindingBlock<TextGenerator>(self);
    TextRendering::TextGenerationParameters p;
    p.text = text != nullptr ? ScriptingStringGetChars(text) : nullptr;
    p.length = text != nullptr ? ScriptingStringGetLength(text) : 0;
    p.font = ScriptingObjectToNative<TextRendering::Font>(font);
    p.color = ConvertToColorRGBA32(*color);
    p.fontSize = fontSize;
    p.scaleFactor = scaleFactor;
    p.lineSpacing = lineSpacing;
    p.style = style;
    p.richText = richText != 0;
    p.bestFit = bestFit != 0;
    p.bestFitMinSize = bestFitMinSize;
    p.bestFitMaxSize = bestFitMaxSize;
    p.verticalOverflow = verticalOverflow;
    p.horizontalOverflow = horizontalOverflow;
    p.fitExtentsToText = fitExtentsToText != 0;
    p.anchor = anchor;
    p.extentsWidth = extentsWidth;
    p.extentsHeight = extentsHeight;
    p.pivotX = pivotX;
    p.pivotY = pivotY;
    p.continuePastHeight = continuePastHeight != 0;
    p.glyphEdgeAlignment = glyphEdgeAlignment != 0;
    uint32_t errors = 0;
    PopulateTextGenerator(generator, p, errors);
    *error = errors;
    return generator.populated;
}

void TextGenerator_get_rectExtents_Injected(ScriptingObjectPtr self, Rectf* rect)
{
    const TextGenerator& generator = CoreBindingBlock<TextGenerator>(self);
    *rect = Rectf(0.0f, 0.0f, generator.extentsWidth, generator.extentsHeight);
}

int32_t TextGenerator_get_characterCount(ScriptingObjectPtr self)
{
    const TextGenerator& generator = CoreBindingBlock<TextGenerator>(self);
    return generator.populated ? int32_t(generator.characters.size()) : 0;
}

int32_t TextGenerator_get_lineCount(ScriptingObjectPtr self)
{
    const TextGenerator& generator = CoreBindingBlock<TextGenerator>(self);
    return generator.populated ? int32_t(generator.lines.size()) : 0;
}

// The List<T> fields, found by name once per list class.
struct ValueListLayout
{
    ScriptingClassPtr klass = nullptr;
    int32_t items = 0;
    int32_t size = 0;
    int32_t version = 0;
    ScriptingClassPtr element = nullptr;
};

const ValueListLayout* FindValueListLayout(ScriptingObjectPtr list)
{
    static ValueListLayout s_Layouts[3];
    ScriptingClassPtr klass = ScriptingObjectGetClass(list);
    for (const ValueListLayout& layout : s_Layouts)
    {
        if (layout.klass == klass)
            return &layout;
    }
    ScriptingFieldPtr items = ScriptingListGetItemsField(klass);
    ScriptingFieldPtr size = items != nullptr ? ScriptingClassGetFieldFromName(klass, "_size") : nullptr;
    ScriptingFieldPtr version = items != nullptr ? ScriptingClassGetFieldFromName(klass, "_version") : nullptr;
    if (size == nullptr || version == nullptr)
        return nullptr;
    static size_t s_Next = 0;
    ValueListLayout& layout = s_Layouts[s_Next++ % 3];
    layout = ValueListLayout{klass, ScriptingFieldGetOffset(items), ScriptingFieldGetOffset(size), ScriptingFieldGetOffset(version),
        ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items))};
    return &layout;
}

// The records into the managed list: a new element array of exactly the count when the list's
// is shorter (stored through the write barrier), then the size and a new version.
template<class Record>
void CopyIntoList(ScriptingObjectPtr list, const dynamic_array<Record>& records, const char* nullMessage)
{
    const ValueListLayout* layout = list != nullptr ? FindValueListLayout(list) : nullptr;
    if (layout == nullptr)
        RaiseArgumentException("%s", nullMessage);
    const int32_t count = int32_t(records.size());
    const int32_t elementSize = int32_t(sizeof(Record));
    char* data = reinterpret_cast<char*>(list);
    ScriptingArrayPtr items = *reinterpret_cast<ScriptingArrayPtr*>(data + layout->items);
    if (items == nullptr || ScriptingArrayLength(items) < count)
    {
        items = ScriptingArrayNew(layout->element, elementSize, count);
        ScriptingObjectSetFieldReference(list, layout->items, reinterpret_cast<ScriptingObjectPtr>(items));
    }
    if (count > 0)
        memcpy(ScriptingArrayElementPtr(items, 0, elementSize), records.data(), size_t(count) * size_t(elementSize));
    *reinterpret_cast<int32_t*>(data + layout->size) = count;
    *reinterpret_cast<int32_t*>(data + layout->version) += 1;
}

void TextGenerator_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr vertices)
{
    CopyIntoList(vertices, CoreBindingBlock<TextGenerator>(self).vertices, "The vertices list cannot be null");
}

void TextGenerator_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr characters)
{
    CopyIntoList(characters, CoreBindingBlock<TextGenerator>(self).characters, "The characters list cannot be null");
}

void TextGenerator_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr lines)
{
    CopyIntoList(lines, CoreBindingBlock<TextGenerator>(self).lines, "The lines list cannot be null");
}
}

void RegisterTextGeneratorBindings()
{
    AddCoreBinding("KestuEngine.TextGenerator::Internal_Create", &TextGenerator_Internal_Create);
    AddCoreBinding("KestuEngine.TextGenerator::Internal_Destroy", &TextGenerator_Internal_Destroy);
    AddCoreBinding("KestuEngine.TextGenerator::Populate_Internal_Injected", &TextGenerator_Populate_Internal_Injected);
    AddCoreBinding("KestuEngine.TextGenerator::get_rectExtents_Injected", &TextGenerator_get_rectExtents_Injected);
    AddCoreBinding("KestuEngine.TextGenerator::get_characterCount", &TextGenerator_get_characterCount);
    AddCoreBinding("KestuEngine.TextGenerator::get_lineCount", &TextGenerator_get_lineCount);
    AddCoreBinding("KestuEngine.TextGenerator::GetVerticesInternal", &TextGenerator_GetVerticesInternal);
    AddCoreBinding("KestuEngine.TextGenerator::GetCharactersInternal", &TextGenerator_GetCharactersInternal);
    AddCoreBinding("KestuEngine.TextGenerator::GetLinesInternal", &TextGenerator_GetLinesInternal);
}
