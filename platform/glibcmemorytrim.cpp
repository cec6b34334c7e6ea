#include "platform/glibcmemorytrim.h"

#include <malloc.h>

void TGlibcMemoryTrim::Trim() {
    malloc_trim(0);
}
