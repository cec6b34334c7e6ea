#pragma once

#include "platform/memorytrim.h"

// glibc keeps freed heap pages for reuse; malloc_trim returns them.
class TGlibcMemoryTrim final : public TMemoryTrim {
public:
    void Trim() override;
};
