#pragma once

#include "portfolio/optionpage.h"

#include <QWidget>

#include <cstdint>

class QComboBox;

// The colours the page offers a box for: fonts, rises, falls, unchanged,
// volume bars and stale rows.
inline constexpr int kColorBoxCount = 7;

// Page 5, "颜色设置": the scheme and the colours of the grid.
class TColorsPage final : public QWidget, public TOptionPage {
    Q_OBJECT

public:
    explicit TColorsPage(const TOptionsContext& context, QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    void Load(TSQLiteIniFile& option) override;
    void Save(TSQLiteIniFile& option) override;

    // The colour a box shows, as stored; the loaded one when none is chosen.
    uint32_t ColorOf(int box) const;

    QComboBox* cbColorStyle = nullptr;
    // NormalFont, TitleFont, Zhang, Die, Ping, Volume, Stale
    QComboBox* ColorBoxes[kColorBoxCount] = {};

private:
    void cbColorStyleChange(int index);
    void ShowColors(const TColorSettings& colors);

    const TOptionsContext& context_;
    uint32_t loaded_[kColorBoxCount] = {};
};

// The 22 colours the boxes offer, as stored (red + 256 green + 65536 blue).
extern const uint32_t kColorChoices[22];
