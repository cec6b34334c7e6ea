#pragma once

#include "gui/usermessage.h"
#include "services/pictures.h"
#include "quote/servicesetup.h"
#include "quote/workerthread.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QToolButton;

// Ready-made chart pictures of one security or index: intraday, K-lines
// and indicators from the chart-picture service, stepping through the
// watched list. Hong Kong securities have no pictures there.
class TFormPicture final : public QDialog {
    Q_OBJECT

public:
    // code: the request code of the row it was opened for.
    TFormPicture(const QString& code, std::vector<TPictureEntry> entries, TServiceSetup setup,
                 bool alphaBlend, int alphaValue, TMessagePresenter showMessage = {},
                 QWidget* parent = nullptr);

    ~TFormPicture() override;

    // Starts fetching base + code + ".gif" on a worker and shows it when it
    // comes; the window stays live meanwhile. A newer request drops an
    // older one still under way.
    void ShowPicture(const QString& base);
    bool Loading() const { return loading_; }

    void KLineChosen(int index);
    void TLineChosen(int index);
    void StockChosen(int index);
    void Previous();
    void Next();
    void Reload() { ShowPicture(pictureBase_); }

    const QString& CurrentCode() const { return code_; }
    const QString& CurrentBase() const { return pictureBase_; }
    QComboBox* StockBox() const { return cbStock_; }
    QComboBox* KLineBox() const { return cbKLine_; }
    QComboBox* TLineBox() const { return cbTLine_; }
    QLabel* Image() const { return image_; }

signals:
    // A request ended: shown, refused or failed.
    void PictureDone();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PictureReady(int request, const QString& error, const QByteArray& bytes);
    void SetLoading(bool loading);

    QString code_;
    QString pictureBase_;
    std::vector<TPictureEntry> entries_;  // parallel to cbStock
    const TServiceSetup setup_;
    TMessagePresenter showMessage_;
    QComboBox* cbStock_ = nullptr;
    QComboBox* cbKLine_ = nullptr;
    QComboBox* cbTLine_ = nullptr;
    QToolButton* sbPre_ = nullptr;
    QToolButton* sbNext_ = nullptr;
    QToolButton* sbRefresh_ = nullptr;
    QLabel* image_ = nullptr;
    bool loading_ = false;
    int request_ = 0;     // the newest request; an older one's result is dropped
    TWorkerSet workers_;  // last: joined before the window's parts go
};
