#include "Runtime/PreloadManager/PreloadData.h"

IMPLEMENT_REGISTER_CLASS(PreloadData, 150);

PreloadData::PreloadData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(MemLabelIdentifier::DynamicArray)
{
}

PreloadData::~PreloadData() = default;
