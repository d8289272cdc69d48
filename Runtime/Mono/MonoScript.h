// The asset that names one script class. This first version carries the text asset part and
// the class record that references to scripts name; the script's own fields join it with the
// script records.
#pragma once
#include "Runtime/Mono/TextAsset.h"

class MonoScript : public TextAsset
{
    REGISTER_CLASS(MonoScript, TextAsset);

public:
    MonoScript(MemLabelId label, ObjectCreationMode mode);
    ~MonoScript() override;
};
