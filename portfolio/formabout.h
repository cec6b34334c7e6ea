#pragma once

#include <QDialog>

// "关于Tickwell": name, version and build, licence and the disclaimer.
class TFormAbout final : public QDialog {
    Q_OBJECT

public:
    explicit TFormAbout(QWidget* parent = nullptr);
};

// The line naming the product, its version and build.
QString AboutProductLine();
