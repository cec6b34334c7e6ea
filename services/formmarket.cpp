#include "services/formmarket.h"

#include "gui/fonts.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

constexpr int kRows = 11;
constexpr int kColumns = 5;
constexpr int kColumnWidths[kColumns] = {40, 75, 85, 85, 70};
const char* const kHeaders[kColumns] = {"名次", "代码", "名称", "", "现价(元)"};

QColor FromWindows(uint32_t color) {
    return QColor::fromRgb(WindowsColorToRgb(color));
}

class TMarketCellDelegate final : public QStyledItemDelegate {
public:
    TMarketCellDelegate(const TColorSettings& colors, QObject* parent)
        : QStyledItemDelegate(parent), colors_(colors) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString text = index.data().toString().trimmed();
        const TMarketCellStyle style = MarketCellStyle(index.row(), index.column(), text, colors_);
        painter->save();
        painter->fillRect(option.rect, style.Background);
        painter->setPen(style.Text);
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(0, 0, -style.RightPad, 0),
                          style.Align | Qt::AlignVCenter, text);
        painter->restore();
    }

private:
    const TColorSettings colors_;
};

}  // namespace

TMarketCellStyle MarketCellStyle(int row, int column, const QString& text,
                                 const TColorSettings& colors) {
    TMarketCellStyle s;
    if (row == 0) {
        s.Background = QColor(255, 251, 240);
        s.Text = FromWindows(colors.TitleFont);
        s.Align = Qt::AlignHCenter;
        return s;
    }
    s.Background = Qt::white;
    // A lone "-" is a figure the service did not have, not a fall.
    if (column == 3 && text != u"-")
        s.Text = FromWindows(text.startsWith(u'-') ? colors.Die : colors.Zhang);
    else
        s.Text = FromWindows(colors.NormalFont);
    if (column >= 3) {
        s.Align = Qt::AlignRight;
        s.RightPad = 10;
    } else {
        s.Align = Qt::AlignHCenter;
    }
    return s;
}

TFormMarket::TFormMarket(TServiceSetup setup, const TColorSettings& colors, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      setup_(std::move(setup)) {
    setWindowTitle(QStringLiteral("市场总览"));
    setFixedSize(550, 363);
    QFont font(ResolveFontFamily(QStringLiteral("宋体")));
    font.setPixelSize(12);
    setFont(font);

    auto* band = new QWidget(this);
    band->setGeometry(0, 0, 550, 49);
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, Qt::white);
    band->setPalette(bandPalette);
    auto* icon = new QLabel(band);
    icon->setGeometry(20, 9, 24, 24);
    icon->setPixmap(QApplication::windowIcon().pixmap(24, 24));
    lbCaption_ = new QLabel(band);
    lbCaption_->setObjectName(QStringLiteral("lbCaption"));
    QFont captionFont = font;
    captionFont.setPixelSize(20);
    captionFont.setBold(true);
    lbCaption_->setFont(captionFont);
    lbCaption_->setGeometry(48, 12, 480, 26);

    tvMarket_ = new QTreeWidget(this);
    tvMarket_->setObjectName(QStringLiteral("tvMarket"));
    tvMarket_->setGeometry(20, 64, 129, 234);
    tvMarket_->setHeaderHidden(true);
    tvMarket_->setRootIsDecorated(false);
    tvMarket_->setIndentation(0);
    tvMarket_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const TMarketList& list : kMarketLists)
        new QTreeWidgetItem(tvMarket_, QStringList{QString::fromUtf8(list.Node)});
    connect(tvMarket_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ShowList(tvMarket_->indexOfTopLevelItem(item)); });

    SG_ = new QTableWidget(kRows, kColumns, this);
    SG_->setObjectName(QStringLiteral("SG"));
    SG_->setGeometry(167, 64, 358, 234);
    SG_->horizontalHeader()->hide();
    SG_->verticalHeader()->hide();
    SG_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG_->setSelectionMode(QAbstractItemView::NoSelection);
    SG_->setItemDelegate(new TMarketCellDelegate(colors, SG_));
    for (int c = 0; c < kColumns; ++c)
        SG_->setColumnWidth(c, kColumnWidths[c]);
    for (int r = 0; r < kRows; ++r) {
        SG_->setRowHeight(r, 20);
        for (int c = 0; c < kColumns; ++c)
            SG_->setItem(r, c, new QTableWidgetItem());
    }
    for (int c = 0; c < kColumns; ++c)
        SG_->item(0, c)->setText(QString::fromUtf8(kHeaders[c]));
    for (int r = 1; r < kRows; ++r)
        SG_->item(r, 0)->setText(QString::number(r));

    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(0, 315, 550, 2);

    btnRefresh_ = new QPushButton(QStringLiteral("刷新(&R)"), this);
    btnRefresh_->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh_->setGeometry(365, 327, 75, 25);
    btnRefresh_->setAutoDefault(false);
    connect(btnRefresh_, &QPushButton::clicked, this, &TFormMarket::Refresh);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setGeometry(450, 327, 75, 25);
    close->setDefault(true);  // Enter closes; Esc does for every dialog
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    ShowList(0);
    Refresh();
}

TFormMarket::~TFormMarket() {
    // Joined here, so no notice can follow the dialog; the abort makes it quick.
    workers_.StopAll();
    while (busy_ > 0)
        SetBusy(false);
}

void TFormMarket::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

QString TFormMarket::Cell(int row, int column) const {
    return SG_->item(row, column)->text();
}

void TFormMarket::SetBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++busy_;
    } else if (busy_ > 0) {
        QApplication::restoreOverrideCursor();
        --busy_;
    }
}

void TFormMarket::Refresh() {
    SetBusy(true);
    // Queued to the dialog's thread; destroying the dialog joins the
    // worker first, and drops a notice still queued.
    workers_.Add(std::make_unique<TGetMarketThread>(
        setup_,
        [this](int list, bool ok, const QList<TMarketRow>& rows) {
            QMetaObject::invokeMethod(
                this, [this, list, ok, rows] { ListReady(list, ok, rows); }, Qt::QueuedConnection);
        },
        [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    SetBusy(false);
                    emit DownloadDone();
                },
                Qt::QueuedConnection);
        }));
}

void TFormMarket::ListReady(int list, bool ok, const QList<TMarketRow>& rows) {
    if (list < 0 || list >= kMarketListCount)
        return;
    lists_[list].Status = ok ? TListStatus::Arrived : TListStatus::Failed;
    lists_[list].Rows = ok ? rows : QList<TMarketRow>();
    // Each fetch starts the user at the first list, as soon as it is in.
    if (list == 0) {
        tvMarket_->setCurrentItem(tvMarket_->topLevelItem(0));
        ShowList(0);
    } else if (list == shown_) {
        ShowList(list);
    }
}

void TFormMarket::ShowList(int i) {
    if (i < 0 || i >= kMarketListCount)
        return;
    shown_ = i;
    lbCaption_->setText(QString::fromUtf8(kMarketLists[i].Node));
    SG_->item(0, 3)->setText(QString::fromUtf8(kMarketLists[i].Column3));
    // Rows another list left behind would show its stocks under this
    // list's caption.
    for (int r = 1; r < kRows; ++r)
        for (int c = 1; c < kColumns; ++c)
            SG_->item(r, c)->setText(QString());
    const TListState& state = lists_[i];
    if (state.Status == TListStatus::Failed) {
        SG_->item(1, 2)->setText(QString::fromUtf8(kFailedText));
        return;
    }
    for (int k = 0; k < state.Rows.size() && k + 1 < kRows; ++k) {
        const TMarketRow& row = state.Rows[k];
        if (row.Fields == 0)
            continue;
        const int gridRow = k + 1;
        SG_->item(gridRow, 1)->setText(row.Code);
        SG_->item(gridRow, 2)->setText(row.Name);
        if (row.Fields == 4) {
            SG_->item(gridRow, 3)->setText(row.Value);
            SG_->item(gridRow, 4)->setText(row.Price);
        }
    }
}
