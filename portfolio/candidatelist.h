#pragma once

#include <QObject>
#include <QString>

class QFrame;
class QLineEdit;
class QListWidget;
class TStockCatalogue;

// The candidate list under a code box: every change of the box's text lists
// the first catalogue entries that contain it; Enter or a click takes one
// (code into the box, the name through Taken()), Escape hides the list, Up
// and Down move the selection without moving the caret.
class TCandidateList final : public QObject {
    Q_OBJECT

public:
    // The panel is made a child of `host` (the page the box sits on).
    TCandidateList(QLineEdit* edit, const TStockCatalogue& catalogue, QWidget* host);

    // Fills the box without opening the list.
    void SetTextQuietly(const QString& text);

    QFrame* Panel() const { return panel_; }
    QListWidget* List() const { return list_; }

signals:
    void Taken(const QString& code, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EditCodeChange(const QString& text);
    void Take(int row);
    void Hide();

    QLineEdit* edit_;
    const TStockCatalogue& catalogue_;
    QFrame* panel_;
    QListWidget* list_;
};
