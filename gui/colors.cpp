#include "gui/colors.h"

#include "store/settings.h"

QColor ToQColor(uint32_t windowsColor) {
    return QColor::fromRgb(WindowsColorToRgb(windowsColor));
}
