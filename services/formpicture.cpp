#include "services/formpicture.h"

#include "gui/fonts.h"
#include "quote/defines.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>
#include <iterator>

namespace {

QLabel* AddLabel(QWidget* parent, const char* text, int x, int y) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->adjustSize();
    label->move(x, y);
    return label;
}

QToolButton* AddFlatButton(QWidget* parent, const char* name, int x, int y) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setGeometry(x, y, 23, 22);
    return button;
}

}  // namespace

TFormPicture::TFormPicture(const QString& code, std::vector<TPictureEntry> entries,
                           TServiceSetup setup, bool alphaBlend, int alphaValue,
                           TMessagePresenter showMessage, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      code_(code),
      entries_(std::move(entries)),
      setup_(std::move(setup)),
      showMessage_(std::move(showMessage)) {
    setWindowTitle(QStringLiteral("K线图与技术指标"));
    setFixedSize(586, 378);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    QFont font(ResolveFontFamily(QStringLiteral("宋体")));
    font.setPixelSize(12);
    setFont(font);

    sbPre_ = AddFlatButton(this, "sbPre", 18, 15);
    sbPre_->setArrowType(Qt::LeftArrow);
    AddLabel(this, "股票：", 45, 20);
    cbStock_ = new QComboBox(this);
    cbStock_->setObjectName(QStringLiteral("cbStock"));
    cbStock_->setGeometry(79, 16, 89, 20);
    sbNext_ = AddFlatButton(this, "sbNext", 170, 15);
    sbNext_->setArrowType(Qt::RightArrow);
    AddLabel(this, "K线图：", 205, 20);
    cbKLine_ = new QComboBox(this);
    cbKLine_->setObjectName(QStringLiteral("cbKLine"));
    cbKLine_->setGeometry(249, 16, 89, 20);
    AddLabel(this, "技术指标：", 350, 20);
    cbTLine_ = new QComboBox(this);
    cbTLine_->setObjectName(QStringLiteral("cbTLine"));
    cbTLine_->setGeometry(408, 16, 71, 20);
    sbRefresh_ = AddFlatButton(this, "sbRefresh", 503, 16);
    sbRefresh_->setText(QStringLiteral("刷新"));
    sbRefresh_->setToolTip(QStringLiteral("刷新当前的K线图"));
    sbRefresh_->setFixedWidth(60);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(0, 44, 586, 2);
    image_ = new QLabel(this);
    image_->setObjectName(QStringLiteral("Image"));
    image_->setGeometry(20, 60, 545, 301);
    image_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    for (const TPictureKind& k : kKLineKinds)
        cbKLine_->addItem(QString::fromUtf8(k.Item));
    for (const TPictureKind& k : kTLineKinds)
        cbTLine_->addItem(QString::fromUtf8(k.Item));
    cbTLine_->setCurrentIndex(-1);
    for (const TPictureEntry& e : entries_)
        cbStock_->addItem(e.Name.isEmpty() ? e.Code : e.Name);

    connect(cbKLine_, &QComboBox::activated, this, &TFormPicture::KLineChosen);
    connect(cbTLine_, &QComboBox::activated, this, &TFormPicture::TLineChosen);
    connect(cbStock_, &QComboBox::activated, this, &TFormPicture::StockChosen);
    connect(sbPre_, &QToolButton::clicked, this, &TFormPicture::Previous);
    connect(sbNext_, &QToolButton::clicked, this, &TFormPicture::Next);
    connect(sbRefresh_, &QToolButton::clicked, this, &TFormPicture::Reload);

    setWindowOpacity(alphaBlend ? std::clamp(alphaValue, 0, 255) / 255.0 : 1.0);
    int selected = -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].Code == code_) {
            selected = static_cast<int>(i);
            break;
        }
    }
    cbStock_->setCurrentIndex(selected);
    cbKLine_->setCurrentIndex(kDailyKLine);
    ShowPicture(PictureBase(setup_.Hosts.Chart, kKLineKinds[kDailyKLine].Kind));
}

void TFormPicture::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

TFormPicture::~TFormPicture() {
    // Joined here, so no picture can follow the window; the abort makes it quick.
    workers_.StopAll();
    SetLoading(false);
}

void TFormPicture::SetLoading(bool loading) {
    if (loading == loading_)
        return;
    loading_ = loading;
    if (loading)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFormPicture::ShowPicture(const QString& base) {
    if (code_.startsWith(QLatin1String("hk")))
        return;
    pictureBase_ = base;
    if (base.isEmpty() || !IsValidCode(code_.toStdString()))
        return;  // no chart host; a code only ever names a picture of its own
    // Only the newest request counts: the one before is broken off.
    workers_.StopAll();
    const int request = ++request_;
    SetLoading(true);
    // The picture comes into memory, never into a file someone else could
    // have put a link in the place of.
    workers_.Add(std::make_unique<TGetPictureThread>(
        base + code_ + QStringLiteral(".gif"), setup_,
        [this, request](const QString& error, const QByteArray& bytes) {
            // Queued to the window's thread; destroying the window joins
            // this worker first, and drops a picture still queued.
            QMetaObject::invokeMethod(
                this, [this, request, error, bytes] { PictureReady(request, error, bytes); },
                Qt::QueuedConnection);
        }));
}

void TFormPicture::PictureReady(int request, const QString& error, const QByteArray& bytes) {
    if (request != request_)
        return;
    SetLoading(false);
    if (error.isEmpty()) {
        // A reply that is no picture leaves the last one in place.
        QImage picture;
        if (picture.loadFromData(bytes, "GIF"))
            image_->setPixmap(QPixmap::fromImage(picture));
    } else {
        const QString text = QStringLiteral("获取K线图失败，请稍后再试！");
        const QString caption = QStringLiteral("提示信息");
        if (showMessage_)
            showMessage_(text, caption, QMessageBox::Critical);
        else
            ShowMessageBox(text, caption, QMessageBox::Critical);
    }
    emit PictureDone();
}

void TFormPicture::KLineChosen(int index) {
    if (index >= 0 && index < static_cast<int>(std::size(kKLineKinds)))
        ShowPicture(PictureBase(setup_.Hosts.Chart, kKLineKinds[index].Kind));
}

void TFormPicture::TLineChosen(int index) {
    if (index >= 0 && index < static_cast<int>(std::size(kTLineKinds)))
        ShowPicture(PictureBase(setup_.Hosts.Chart, kTLineKinds[index].Kind));
}

void TFormPicture::StockChosen(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    code_ = entries_[static_cast<size_t>(index)].Code;
    ShowPicture(pictureBase_);
}

void TFormPicture::Previous() {
    const int at = cbStock_->currentIndex();
    if (at > 0) {
        cbStock_->setCurrentIndex(at - 1);
        StockChosen(at - 1);
    }
}

void TFormPicture::Next() {
    const int at = cbStock_->currentIndex();
    if (at >= 0 && at + 1 < cbStock_->count()) {
        cbStock_->setCurrentIndex(at + 1);
        StockChosen(at + 1);
    }
}
