#pragma once

#include "gui/usermessage.h"
#include "portfolio/searchthread.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QLineEdit;
class QMenu;
class TLiveLookup;
class TStockCatalogue;

// "快速添加股票": type a code (or part of a code, a name, pinyin initials)
// and press Enter to append the security to the watch list at once. Stays
// open after each addition. The live lookup service is asked as the user
// types; Enter before its answer came acts once it comes.
class TFormAddStock final : public QDialog {
    Q_OBJECT

public:
    // Appends the security; true when it was not watched yet. May throw
    // std::length_error, whose text is shown, when the list is full.
    using AddStockFn = std::function<bool(const QString& code, const QString& name)>;
    // Shows the candidates and returns the chosen one's position, -1 for none.
    using MenuChooser = std::function<int(QMenu& menu, const QPoint& globalPos)>;

    // Without a lookup starter the catalogue alone answers.
    TFormAddStock(const TStockCatalogue& catalogue, AddStockFn addStock, QWidget* parent = nullptr,
                  TLookupStarter lookup = {});

    QLineEdit* EditCode() const { return editCode_; }
    QLineEdit* EditName() const { return editName_; }
    TLiveLookup& Lookup() const { return *lookup_; }
    // The modal popup menu unless replaced (tests).
    void SetMenuChooser(MenuChooser chooser) { chooser_ = std::move(chooser); }
    // Message boxes unless replaced (tests).
    void SetMessagePresenter(TMessagePresenter show) { show_ = std::move(show); }

    // The Enter key of the code box: the only candidate, or the one chosen
    // from the menu, or what was typed when nothing matches; nothing when
    // the menu is dismissed, and a refusal when the code is not one. When
    // nothing could be asked and the text is no code, the menu says so.
    // Waits for the live lookup's answer without blocking: the addition
    // happens when it comes, unless the text changed meanwhile.
    void AddTyped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeCandidate(const QString& display);

    AddStockFn addStock_;
    MenuChooser chooser_;
    TMessagePresenter show_;
    QLineEdit* editCode_;
    QLineEdit* editName_;
    QMenu* pmStocks_;
    TLiveLookup* lookup_;
    bool enterPending_ = false;  // Enter waits for the lookup's answer
};
