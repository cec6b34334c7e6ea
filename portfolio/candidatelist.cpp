#include "portfolio/candidatelist.h"

#include "portfolio/holdingcommands.h"
#include "portfolio/livelookup.h"
#include "portfolio/stockcatalogue.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
constexpr int kItemHeight = 12;
}

TCandidateList::TCandidateList(QLineEdit* edit, const TStockCatalogue& catalogue, QWidget* host,
                               TLookupStarter lookup)
    : QObject(edit), edit_(edit), lookup_(new TLiveLookup(catalogue, std::move(lookup), this)) {
    panel_ = new QFrame(host);
    panel_->setObjectName(QStringLiteral("PanelStockQuery"));
    panel_->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(1, 1, 1, 1);
    list_ = new QListWidget(panel_);
    list_->setObjectName(QStringLiteral("lbStockQuery"));
    // Clicking the list must not take the focus from the box.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(list_);
    panel_->hide();

    edit_->setPlaceholderText(QString::fromUtf8(kCodePlaceholder));
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, &TCandidateList::EditCodeChange);
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Take(list_->row(item)); });
    connect(lookup_, &TLiveLookup::Updated, this, [this] {
        if (searching_)
            Fill();
    });
}

void TCandidateList::SetTextQuietly(const QString& text) {
    const QSignalBlocker quiet(edit_);
    edit_->setText(text);
    Hide();  // nor may a late answer to the text before open it
}

void TCandidateList::EditCodeChange(const QString& text) {
    searching_ = true;
    lookup_->Type(text);
    Fill();
}

bool TCandidateList::HasCandidates() const {
    return list_->count() > 0 && (list_->item(0)->flags() & Qt::ItemIsSelectable);
}

void TCandidateList::Fill() {
    list_->clear();
    const QStringList& shown = lookup_->Candidates();
    if (shown.isEmpty() && lookup_->Unreachable()) {
        auto* item = new QListWidgetItem(QString::fromUtf8(TLiveLookup::kUnreachable), list_);
        item->setFlags(Qt::NoItemFlags);  // a message, not a candidate
        item->setSizeHint(QSize(0, kItemHeight + 2));
    }
    for (const QString& text : shown) {
        auto* item = new QListWidgetItem(text, list_);
        item->setSizeHint(QSize(0, kItemHeight + 2));
    }
    if (list_->count() == 0) {
        panel_->hide();
        return;
    }
    if (HasCandidates())
        list_->setCurrentRow(0);
    const QWidget* host = panel_->parentWidget();
    const QPoint below = edit_->mapTo(host, QPoint(0, edit_->height()));
    panel_->setGeometry(below.x(), below.y(), std::max(edit_->width(), 150),
                        list_->count() * (kItemHeight + 2) + 5);
    panel_->show();
    panel_->raise();
}

void TCandidateList::Take(int row) {
    if (row < 0 || row >= list_->count() || !HasCandidates()) {
        Hide();
        return;
    }
    const TCandidate c = SplitCandidate(list_->item(row)->text());
    SetTextQuietly(c.Code);
    Hide();
    emit Taken(c.Code, c.Name);
}

void TCandidateList::Hide() {
    searching_ = false;
    panel_->hide();
}

bool TCandidateList::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_)
        return false;
    if (event->type() == QEvent::FocusOut) {
        Hide();
        return false;
    }
    if (event->type() != QEvent::KeyPress || !panel_->isVisible())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Take(list_->currentRow());
            return true;
        case Qt::Key_Escape:
            Hide();
            return true;  // the dialog stays open
        case Qt::Key_Up:
            if (HasCandidates() && list_->currentRow() > 0)
                list_->setCurrentRow(list_->currentRow() - 1);
            return true;
        case Qt::Key_Down:
            if (HasCandidates() && list_->currentRow() < list_->count() - 1)
                list_->setCurrentRow(list_->currentRow() + 1);
            return true;
        default:
            return false;
    }
}
