#pragma once

#include "portfolio/searchthread.h"

#include <QObject>
#include <QString>

class QFrame;
class QLineEdit;
class QListWidget;
class TLiveLookup;
class TStockCatalogue;

// The candidate list under a code box: every change of the box's text lists
// the first catalogue entries that contain it, joined by the live lookup's
// answer after a pause ("无法连接查询服务" when neither answers); Enter or a
// click takes one (code into the box, the name through Taken()), Escape
// hides the list, Up and Down move the selection without moving the caret.
class TCandidateList final : public QObject {
    Q_OBJECT

public:
    // The panel is made a child of `host` (the page the box sits on).
    // Without a starter the catalogue alone answers.
    TCandidateList(QLineEdit* edit, const TStockCatalogue& catalogue, QWidget* host,
                   TLookupStarter lookup = {});

    // Fills the box without opening the list.
    void SetTextQuietly(const QString& text);

    QFrame* Panel() const { return panel_; }
    QListWidget* List() const { return list_; }
    TLiveLookup& Lookup() const { return *lookup_; }

signals:
    void Taken(const QString& code, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EditCodeChange(const QString& text);
    void Fill();
    bool HasCandidates() const;
    void Take(int row);
    void Hide();

    QLineEdit* edit_;
    QFrame* panel_;
    QListWidget* list_;
    TLiveLookup* lookup_;
    // The user is looking for a candidate: a late answer may open the list.
    bool searching_ = false;
};
