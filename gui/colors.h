#pragma once

#include <QColor>

#include <cstdint>

// A colour of the settings (a Windows colour number, 0x00BBGGRR).
QColor ToQColor(uint32_t windowsColor);
