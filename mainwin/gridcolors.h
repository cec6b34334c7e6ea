#pragma once

#include "gui/colors.h"
#include "store/settings.h"

#include <QColor>

#include <cstdint>
#include <string_view>

// Fixed colours of the grid, Windows colour numbers like the settings.
inline constexpr uint32_t kGridFrameColor = 14540253;  // light grey 221: frame, lines, title row
inline constexpr uint32_t kIndexRowColor = 15793151;   // cream: fixed index rows
inline constexpr uint32_t kIndexLineColor = 14811135;  // light yellow: the rolling line
inline constexpr uint32_t kGridBackColor = 16777215;   // white

// Which of the scheme's colours a data cell's text takes.
// Stale: a whole row whose figures are old (see QuoteAge).
enum class TTextColor { Title, Rise, Fall, Unchanged, Stale };

// The rule for a data cell of `column`, given the row's change cell (column
// 3), the cell's own text and the row's previous close (column 13).
TTextColor DataTextColor(int column, std::string_view change, std::string_view cell,
                         std::string_view prevClose);

QColor TextQColor(const TColorSettings& colors, TTextColor which);
