#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(PreloadData, 150);
IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

PreloadData::PreloadData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(MemLabelIdentifier::DynamicArray), m_Dependencies(MemLabelIdentifier::DynamicArray),
      m_ExplicitDataLayout(false)
{
}

PreloadData::~PreloadData() = default;

const dynamic_array<int32_t>* GetPreloadDataAssets(Object* object)
{
    if (object == nullptr || !object->Is<PreloadData>())
        return nullptr;
    return &static_cast<PreloadData*>(object)->GetAssets();
}
