// The options dialog, the candidate list and quick add, offscreen against a
// temporary settings store.

#include "portfolio/candidatelist.h"
#include "portfolio/formaddstock.h"
#include "portfolio/formoptionex.h"
#include "portfolio/hotkeyvalue.h"
#include "portfolio/livelookup.h"
#include "portfolio/pagecolors.h"
#include "portfolio/pagefees.h"
#include "portfolio/pagefetion.h"
#include "portfolio/pageindices.h"
#include "portfolio/pageinterface.h"
#include "portfolio/pagenetwork.h"
#include "portfolio/pageother.h"
#include "portfolio/pagepush.h"
#include "portfolio/pagestocks.h"
#include "portfolio/searchthread.h"
#include "portfolio/stockcatalogue.h"
#include "store/orderkeys.h"
#include "store/recordstore.h"
#include "tests/market/markettesting.h"
#include "tests/quote/loopback_http.h"
#include "tests/quote/processuntil.h"
#include "tests/store/settingsfixture.h"
#include "tools/market/simmarket.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

#include <stdexcept>

namespace {

struct Shown {
    QString Text;
    QString Caption;
    QMessageBox::Icon Icon;
};

// Each lookup on a worker of `workers`, as the service hub runs them.
TLookupStarter StarterFor(TWorkerSet& workers, const TSimMarket& market) {
    return [&workers, host = QString::fromStdString(market.BaseUrl())](const QString& key,
                                                                       TLookupDone done) {
        TServiceSetup setup;
        setup.Hosts.Search = host;
        workers.Add(std::make_unique<TSearchThread>(setup, key, std::move(done)));
    };
}

class OptionsDialog : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        PrepareSettingsStore(paths_);
        ImportIniFile(QStringLiteral(TICKWELL_TEST_DATA "/zs_utf8.ini"), Db(), QStringLiteral("zs"),
                      true);
        context_.SettingsPath = Db();
        context_.Stocks = {{QStringLiteral("600000"), QStringLiteral("浦发银行")},
                           {QStringLiteral("000001"), QStringLiteral("平安银行")}};
        context_.ShowMessage = [this](const QString& t, const QString& c, QMessageBox::Icon i) {
            shown_.push_back({t, c, i});
        };
        SetOrder({"600000000", "000001001"});
    }
    void SetOrder(std::initializer_list<const char*> keys) {
        TSQLiteIniFile ini(Db());
        ini.SetOptionName(QStringLiteral("Stocks"));
        ini.EraseSection(QStringLiteral("Stocks"));
        for (const char* key : keys)
            ini.WriteString(QStringLiteral("Stocks"), QString::fromLatin1(key), QString());
    }
    QStringList Order() {
        TSQLiteIniFile ini(Db());
        ini.SetOptionName(QStringLiteral("Stocks"));
        QStringList keys;
        ini.ReadSection(QStringLiteral("Stocks"), keys);
        keys.sort();
        return keys;
    }
    std::unique_ptr<TFormOptionEx> Open() {
        auto dialog = std::make_unique<TFormOptionEx>(context_);
        dialog->show();
        return dialog;
    }
    static QTreeWidgetItem* Leaf(QTreeWidget* tree, const QString& text) {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    TOptionsContext context_;
    std::vector<Shown> shown_;
};

TEST_F(OptionsDialog, OpensOnTheStockPage) {
    auto d = Open();
    EXPECT_EQ(d->CurrentPage(), 0);
    EXPECT_EQ(d->Caption(), QStringLiteral("个股管理"));
    EXPECT_EQ(d->Tree()->currentItem()->text(0), QStringLiteral("个股管理"));
    // A group shows its first leaf.
    d->Tree()->setCurrentItem(d->Tree()->topLevelItem(1));
    EXPECT_EQ(d->CurrentPage(), 2);
    EXPECT_EQ(d->Caption(), QStringLiteral("界面设置"));
}

TEST_F(OptionsDialog, FieldsRoundTrip) {
    Write("Option", "Interface", "Fields", QStringLiteral(","));
    auto d = Open();
    QListWidget* fields = d->InterfacePage()->lvFields;
    for (int i = 0; i < fields->count(); ++i)
        EXPECT_EQ(fields->item(i)->checkState(), Qt::Unchecked) << i;
    for (int i : {19, 0, 2})
        fields->item(i)->setCheckState(Qt::Checked);
    d->btnOKClick();
    EXPECT_EQ(Read("Option", "Interface", "Fields"), QStringLiteral(",0,2,19,"));
}

TEST_F(OptionsDialog, MovingStocksIsStoredOnlyByOk) {
    {
        auto d = Open();
        d->SelectCode(QStringLiteral("000001"));
        d->StocksPage()->sbUpClick();
        EXPECT_EQ(d->StocksPage()->lvStocks->topLevelItem(0)->text(0), QStringLiteral("000001"));
        EXPECT_TRUE(d->StocksChanged());
        d->reject();
    }
    EXPECT_EQ(Order(), (QStringList{QStringLiteral("000001001"), QStringLiteral("600000000")}));

    auto d = Open();
    d->SelectCode(QStringLiteral("000001"));
    d->StocksPage()->sbUpClick();
    d->StocksPage()->sbDivideClick();
    d->btnOKClick();
    EXPECT_EQ(Order(), (QStringList{QStringLiteral("------001"), QStringLiteral("000001000"),
                                    QStringLiteral("600000002")}));
}

TEST_F(OptionsDialog, RowClickShowsTheStoredHoldingWithoutCandidates) {
    TStockCatalogue catalogue;
    catalogue.Publish({QStringLiteral("600000 浦发银行\tpfyh")});
    context_.Catalogue = &catalogue;
    Write("Stocks", "600000", "Buy", QStringLiteral("10.00"));
    Write("Stocks", "600000", "Count", QStringLiteral("100"));
    auto d = Open();
    d->SelectCode(QStringLiteral("600000"));
    const TStocksPage& page = *d->StocksPage();
    EXPECT_EQ(page.EditCode->text(), QStringLiteral("600000"));
    EXPECT_EQ(page.EditBuy->text(), QStringLiteral("10.00"));
    EXPECT_EQ(page.EditCount->text(), QStringLiteral("100"));
    EXPECT_EQ(page.EditAlert->text(), QStringLiteral("0"));
    EXPECT_FALSE(page.Candidates->Panel()->isVisible());
}

TEST_F(OptionsDialog, AnAlertsSetUpPutsTheCursorInTheAlertBox) {
    Write("Stocks", "000001", "Alert", QStringLiteral("10.6"));
    TFormOptionEx d(context_);
    d.ShowPage(d.NetworkPage());
    d.SelectCode(QStringLiteral("000001"), true);
    d.show();
    QCoreApplication::processEvents();
    const TStocksPage& page = *d.StocksPage();
    EXPECT_EQ(d.CurrentPage(), 0);
    EXPECT_EQ(page.EditCode->text(), QStringLiteral("000001"));
    EXPECT_EQ(d.focusWidget(), page.EditAlert);
    EXPECT_EQ(page.EditAlert->selectedText(), QStringLiteral("10.6"));

    // The row's own set-up leaves the cursor where the dialog puts it.
    TFormOptionEx plain(context_);
    plain.SelectCode(QStringLiteral("000001"));
    plain.show();
    QCoreApplication::processEvents();
    EXPECT_NE(plain.focusWidget(), plain.StocksPage()->EditAlert);
}

TEST_F(OptionsDialog, IndexListsRefuseDuplicatesAndSaveOnOk) {
    auto d = Open();
    TIndicesPage& page = *d->IndicesPage();
    page.tvDP->setCurrentItem(page.tvDP->topLevelItem(0));  // a group, not an index
    page.sbAddDPClick();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_.back().Text, QStringLiteral("请选择一支大盘指数！"));

    // The catalogue's bare codes get their market.
    QTreeWidgetItem* hs300 = Leaf(page.tvDP, QStringLiteral("sh000300[沪深300]"));
    ASSERT_NE(hs300, nullptr);
    page.tvDPSelect->setCurrentItem(page.tvDPSelect->topLevelItem(1));  // "滚动显示"
    page.tvDP->setCurrentItem(hs300);
    page.sbAddDPClick();
    page.sbAddDPClick();
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_.back().Text, QStringLiteral("你已经添加了这支指数！"));
    EXPECT_EQ(shown_.back().Caption, QStringLiteral("提示信息"));
    EXPECT_EQ(d->AddedIndexCodes(), QStringList{QStringLiteral("sh000300")});
    EXPECT_TRUE(d->StocksChanged());
    d->btnOKClick();
    EXPECT_EQ(Read("Stocks", "ZSScroll", "sh000300"), QStringLiteral("沪深300"));
}

TEST_F(OptionsDialog, AFreshStoreOffersTheShippedIndices) {
    {
        TSQLiteIniFile ini(Db());
        ini.ClearTable(QStringLiteral("zs"));
    }
    ASSERT_TRUE(WriteShippedIndices(Db()));
    auto d = Open();
    const TIndicesPage& page = *d->IndicesPage();
    QStringList groups;
    for (int g = 0; g < page.tvDP->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = page.tvDP->topLevelItem(g);
        QStringList leaves;
        for (int i = 0; i < group->childCount(); ++i)
            leaves << group->child(i)->text(0);
        groups << group->text(0) + u':' + leaves.join(u',');
    }
    EXPECT_EQ(groups, (QStringList{
                          QStringLiteral("沪市指数:sh000001[上证指数],sh000016[上证50],"
                                         "sh000300[沪深300],sh000688[科创50],sh000852[中证1000],"
                                         "sh000905[中证500]"),
                          QStringLiteral("深市指数:sz399001[深证成指],sz399006[创业板指],"
                                         "sz399330[深证100]"),
                          QStringLiteral("港股指数:hkHSCEI[国企指数],hkHSI[恒生指数],"
                                         "hkHSTECH[恒生科技指数]"),
                      }));
}

TEST_F(OptionsDialog, SchemesAndHandPickedColours) {
    context_.InForce.ColorSet.Zhang = 16711680;  // blue, not the default red
    Write("Option", "ColorSet", "ColorSetIndex", QStringLiteral("2"));
    auto d = Open();
    TColorsPage& page = *d->ColorsPage();
    EXPECT_EQ(page.ColorOf(2), 16711680u);
    page.cbColorStyle->setCurrentIndex(0);
    const TColorSettings defaults;
    EXPECT_EQ(page.ColorOf(2), defaults.Zhang);
    EXPECT_EQ(page.ColorOf(5), defaults.Volume);
    page.cbColorStyle->setCurrentIndex(1);
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(page.ColorOf(b), 0u) << b;

    page.ColorBoxes[3]->setCurrentIndex(10);  // lime
    EXPECT_EQ(page.cbColorStyle->currentIndex(), 2);
    EXPECT_EQ(page.ColorOf(0), 0u);  // the others stay
    d->btnOKClick();
    EXPECT_EQ(Read("Option", "ColorSet", "ColorSetIndex"), QStringLiteral("2"));
    EXPECT_EQ(Read("Option", "ColorSet", "Die"), QStringLiteral("65280"));
}

// A closed colour box shows the colour and its name, not the stored number.
TEST_F(OptionsDialog, ClosedColourBoxesShowTheSwatchAndName) {
    context_.InForce.ColorSet.Zhang = 16711680;  // blue
    auto d = Open();
    QComboBox* box = d->ColorsPage()->ColorBoxes[2];
    auto pixelsOf = [box](QColor color) {
        const QImage shown = box->grab().toImage();
        int n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                n += shown.pixelColor(x, y) == color;
        return n;
    };
    EXPECT_EQ(box->currentText(), QStringLiteral("蓝色"));
    EXPECT_GT(pixelsOf(QColor(0, 0, 255)), 100);
    box->setCurrentIndex(9);
    EXPECT_EQ(box->currentText(), QStringLiteral("红色"));
    EXPECT_GT(pixelsOf(QColor(255, 0, 0)), 100);
    EXPECT_EQ(pixelsOf(QColor(0, 0, 255)), 0);
    for (int i = 0; i < box->count(); ++i) {
        bool number = false;
        box->itemText(i).toUInt(&number);
        EXPECT_FALSE(number) << box->itemText(i).toStdString();
    }
    d->btnOKClick();
    EXPECT_EQ(Read("Option", "ColorSet", "Zhang"), QStringLiteral("255"));
}

TEST_F(OptionsDialog, PasswordsAreStoredScrambled) {
    {
        auto d = Open();
        d->NetworkPage()->EditProxyPass->setText(QStringLiteral("s3cret!"));
        d->FetionPage()->EditPhonePassword->setText(QStringLiteral("feixin"));
        d->btnOKClick();
    }
    for (const auto& [section, key, typed] :
         {std::tuple{"Net", "ProxyPass", "s3cret!"}, std::tuple{"Feition", "Password", "feixin"}}) {
        const QString stored = Read("Option", section, key);
        EXPECT_EQ(stored.size(), 2 * qsizetype(std::strlen(typed))) << key;
        EXPECT_TRUE(IsScrambledText(stored)) << key;
        EXPECT_EQ(UnscramblePassword(stored), QString::fromLatin1(typed)) << key;
    }
    auto d = Open();
    EXPECT_EQ(d->NetworkPage()->EditProxyPass->text(), QStringLiteral("s3cret!"));
    EXPECT_EQ(d->FetionPage()->EditPhonePassword->text(), QStringLiteral("feixin"));
    d->FetionPage()->EditPhonePassword->clear();
    d->btnOKClick();
    EXPECT_EQ(Read("Option", "Feition", "Password"), QString());
}

TEST_F(OptionsDialog, ChoicesTheBoxesDoNotOfferAreKept) {
    Write("Option", "Other", "AlertType", QStringLiteral("7"));
    Write("Option", "Other", "HotKey", QString::number(kHotKeyCtrl | kHotKeyAlt | 'Q'));
    auto d = Open();
    EXPECT_EQ(d->OtherPage()->cbAlertType->currentIndex(), -1);
    EXPECT_EQ(d->OtherPage()->HotKeyValueShown(), kHotKeyCtrl | kHotKeyAlt | 'Q');
    d->btnOKClick();
    EXPECT_EQ(Read("Option", "Other", "AlertType"), QStringLiteral("7"));
    EXPECT_EQ(Read("Option", "Other", "HotKey"), QString::number(kHotKeyCtrl | kHotKeyAlt | 'Q'));

    Write("Option", "Other", "AlertType", QStringLiteral("2"));
    auto again = Open();
    EXPECT_EQ(again->OtherPage()->cbAlertType->currentText(), QStringLiteral("短信提醒"));
}

TEST_F(OptionsDialog, QuoteSourceChoiceIsStored) {
    auto d = Open();
    QComboBox* box = d->NetworkPage()->cbbQuoteSource;
    EXPECT_EQ(box->currentIndex(), 0);  // automatic unless chosen
    box->setCurrentIndex(2);
    d->btnOKClick();
    EXPECT_EQ(Read("Option", "Other", "QuoteSource"), QStringLiteral("2"));
    auto again = Open();
    EXPECT_EQ(again->NetworkPage()->cbbQuoteSource->currentText(), QStringLiteral("只用腾讯"));
}

// Every modifier alone and together, with a letter, a digit, an F-key, a
// keypad key and two punctuation keys: the key the box shows for a stored
// value (a Ctrl read back as Alt changes the hot key at the next OK), and
// the value stored when that key is typed into the box.
TEST_F(OptionsDialog, HotKeysShowAndStoreTheSameKey) {
    const struct {
        Qt::KeyboardModifiers Held;
        int Bits;  // Shift 8192, Ctrl 16384, Alt 32768
    } modifiers[] = {
        {Qt::ShiftModifier, 8192},
        {Qt::ControlModifier, 16384},
        {Qt::AltModifier, 32768},
        {Qt::ShiftModifier | Qt::ControlModifier, 24576},
        {Qt::ShiftModifier | Qt::AltModifier, 40960},
        {Qt::ControlModifier | Qt::AltModifier, 49152},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 57344},
    };
    const struct {
        Qt::Key Key;
        bool Keypad;
        int Code;  // the Windows virtual-key code
    } keys[] = {
        {Qt::Key_Q, false, 0x51},         {Qt::Key_1, false, 0x31},
        {Qt::Key_F5, false, 0x74},        {Qt::Key_0, true, 0x60},
        {Qt::Key_Semicolon, false, 0xBA}, {Qt::Key_QuoteLeft, false, 0xC0},
    };
    TOtherPage page(context_, {}, {});
    TSQLiteIniFile ini(Db());
    ini.SetOptionName(QStringLiteral("Option"));
    for (const auto& m : modifiers) {
        for (const auto& k : keys) {
            const int stored = m.Bits + k.Code;
            const Qt::KeyboardModifiers held =
                m.Held | (k.Keypad ? Qt::KeypadModifier : Qt::NoModifier);
            ini.WriteString(QStringLiteral("Other"), QStringLiteral("HotKey"),
                            QString::number(stored));
            page.Load(ini);
            EXPECT_EQ(page.HotKey1->keySequence(), QKeySequence(QKeyCombination(held, k.Key)))
                << stored;

            ini.WriteString(QStringLiteral("Other"), QStringLiteral("HotKey"), QString());
            page.Load(ini);
            QKeyEvent press(QEvent::KeyPress, k.Key, held);
            QCoreApplication::sendEvent(page.HotKey1, &press);
            EXPECT_EQ(page.HotKeyValueShown(), stored) << stored;
            page.Save(ini);
            EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("HotKey"), {}),
                      QString::number(stored));
        }
    }
    // Shift+; arrives as ':' and is stored as the ';' key with Shift.
    page.HotKey1->clear();
    QKeyEvent colon(QEvent::KeyPress, Qt::Key_Colon, Qt::ShiftModifier | Qt::ControlModifier);
    QCoreApplication::sendEvent(page.HotKey1, &colon);
    EXPECT_EQ(page.HotKeyValueShown(), 24762);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(OptionsDialog, PrivacyKeyAndHideSpanAreStoredOnTheOtherPage) {
    Write("Option", "Other", "PrivacyHotKey", QString::number(kHotKeyCtrl | kHotKeyAlt | 'P'));
    auto d = Open();
    TOtherPage& page = *d->OtherPage();
    EXPECT_EQ(TOtherPage::HotKeyValueShown(page.HotKeyPrivacy), kHotKeyCtrl | kHotKeyAlt | 'P');
    // Weekdays by default.
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(page.cbHideDays[day]->isChecked(), day < 5) << day;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(page.HotKeyPrivacy, &press);
    page.EditHideFrom->setText(QStringLiteral("22:00"));
    page.EditHideTo->setText(QStringLiteral("06:00"));  // past midnight
    page.cbHideDays[0]->setChecked(false);
    page.cbHideDays[6]->setChecked(true);
    d->btnOKClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(Read("Option", "Other", "PrivacyHotKey"),
              QString::number(kHotKeyCtrl | kHotKeyShift | 'H'));
    EXPECT_EQ(Read("Option", "Other", "HideFrom"), QStringLiteral("22:00"));
    EXPECT_EQ(Read("Option", "Other", "HideTo"), QStringLiteral("06:00"));
    EXPECT_EQ(Read("Option", "Other", "HideDays"), QStringLiteral("23457"));

    // The same key for both is refused at the privacy box.
    const QString hotKey = Read("Option", "Other", "HotKey");
    auto again = Open();
    QKeyEvent same(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(again->OtherPage()->HotKey1, &same);
    shown_.clear();
    again->btnOKClick();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_NE(again->result(), QDialog::Accepted);
    EXPECT_EQ(again->focusWidget(), again->OtherPage()->HotKeyPrivacy);
    EXPECT_EQ(Read("Option", "Other", "HotKey"), hotKey);
}

TEST_F(OptionsDialog, HotKeysTheBoxCannotHoldAreRefusedOrKept) {
    // Stored values the box cannot show go back as they are; so do those it
    // can, when the box was not touched.
    for (const char* stored : {"49344", "49248", "24762", "16639", "4161", "70000", "abc"}) {
        Write("Option", "Other", "HotKey", QString::fromLatin1(stored));
        auto d = Open();
        d->btnOKClick();
        EXPECT_EQ(Read("Option", "Other", "HotKey"), QString::fromLatin1(stored));
    }
    // A key the stored form has no code for is refused where it is typed.
    Write("Option", "Other", "HotKey", QString::number(16384 + 'Q'));
    auto d = Open();
    TOtherPage& page = *d->OtherPage();
    QKeyEvent menu(QEvent::KeyPress, Qt::Key_Menu, Qt::ControlModifier);
    QCoreApplication::sendEvent(page.HotKey1, &menu);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(shown_[0].Text.contains(QStringLiteral("不能用作热键")))
        << shown_[0].Text.toStdString();
    EXPECT_EQ(shown_[0].Caption, QStringLiteral("信息提示"));
    EXPECT_EQ(page.HotKeyValueShown(), 16384 + 'Q');
    // Esc alone is the dialog's Cancel, not a hot key.
    {
        auto other = Open();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(other->OtherPage()->HotKey1, &esc);
        EXPECT_EQ(other->result(), QDialog::Rejected);
        EXPECT_FALSE(other->isVisible());
        EXPECT_EQ(other->OtherPage()->HotKeyValueShown(), 16384 + 'Q');
    }
    // Backspace alone clears the box: no hot key.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(page.HotKey1, &backspace);
    d->btnOKClick();
    EXPECT_EQ(Read("Option", "Other", "HotKey"), QStringLiteral("0"));
}

// A new user's walk with bad input in the settings boxes: OK stores
// nothing, stays open on the page of the box and says why.
TEST_F(OptionsDialog, OkRefusesTextsTheSettingsCannotHold) {
    using BoxOf = QLineEdit* (*)(TFormOptionEx&);
    const struct {
        int Page;
        const char* Section;
        const char* Key;
        const char* Text;
        BoxOf Box;
    } cases[] = {
        {7, "Other", "Interval", "abc",
         [](TFormOptionEx& d) { return d.OtherPage()->EditInterval; }},
        {7, "Other", "Interval", "0", [](TFormOptionEx& d) { return d.OtherPage()->EditInterval; }},
        {7, "Other", "DPInterval", "1.5", [](TFormOptionEx& d) { return d.OtherPage()->EditDP; }},
        {4, "ServiceFee", "YHS", "abc", [](TFormOptionEx& d) { return d.FeesPage()->EditYHS; }},
        {4, "ServiceFee", "YJMini", "-5", [](TFormOptionEx& d) { return d.FeesPage()->EditZSYJ; }},
        {4, "ServiceFee", "Other", "1e9", [](TFormOptionEx& d) { return d.FeesPage()->EditOther; }},
        {2, "Interface", "DivideHeight", "abc",
         [](TFormOptionEx& d) { return d.InterfacePage()->EditDivideHeight; }},
        {3, "Net", "ProxyPort", "99999",
         [](TFormOptionEx& d) {
             d.NetworkPage()->cbbProxy->setCurrentIndex(2);
             d.NetworkPage()->EditProxyIP->setText(QStringLiteral("127.0.0.1"));
             return d.NetworkPage()->EditProxyPort;
         }},
        {3, "Net", "ProxyPort", "",
         [](TFormOptionEx& d) {
             d.NetworkPage()->cbbProxy->setCurrentIndex(2);
             d.NetworkPage()->EditProxyIP->setText(QStringLiteral("127.0.0.1"));
             return d.NetworkPage()->EditProxyPort;
         }},
        {3, "Net", "ProxyIP", "proxy host",
         [](TFormOptionEx& d) {
             d.NetworkPage()->cbbProxy->setCurrentIndex(2);
             d.NetworkPage()->EditProxyPort->setText(QStringLiteral("8080"));
             return d.NetworkPage()->EditProxyIP;
         }},
        {6, "Feition", "PhoneNum", "abc",
         [](TFormOptionEx& d) { return d.FetionPage()->EditPhoneNum; }},
        {7, "Other", "HideFrom", "25:00",
         [](TFormOptionEx& d) {
             d.OtherPage()->EditHideTo->setText(QStringLiteral("17:00"));
             return d.OtherPage()->EditHideFrom;
         }},
        {7, "Other", "HideTo", "",
         [](TFormOptionEx& d) {
             d.OtherPage()->EditHideFrom->setText(QStringLiteral("09:00"));
             return d.OtherPage()->EditHideTo;
         }},
        {7, "Other", "HideTo", "09:00",
         [](TFormOptionEx& d) {
             d.OtherPage()->EditHideFrom->setText(QStringLiteral("09:00"));
             return d.OtherPage()->EditHideTo;
         }},
    };
    for (const auto& c : cases) {
        const QString before = Read("Option", c.Section, c.Key);
        auto d = Open();
        QLineEdit* box = c.Box(*d);
        box->setText(QString::fromLatin1(c.Text));
        shown_.clear();
        d->btnOKClick();
        ASSERT_EQ(shown_.size(), 1u) << c.Key;
        EXPECT_EQ(shown_[0].Caption, QStringLiteral("信息提示"));
        EXPECT_EQ(shown_[0].Icon, QMessageBox::Critical);
        EXPECT_EQ(d->focusWidget(), box) << c.Key;
        EXPECT_NE(d->result(), QDialog::Accepted) << c.Key;
        EXPECT_EQ(d->CurrentPage(), c.Page) << c.Key;
        EXPECT_EQ(Read("Option", c.Section, c.Key), before) << c.Key;
    }
    auto d = Open();
    d->OtherPage()->EditInterval->setText(QStringLiteral(" 5 "));
    d->btnOKClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(Read("Option", "Other", "Interval"), QStringLiteral("5"));
}

// The order keys hold a position of three digits: a list of 1000 rows is
// saved and comes back in its order, a longer one is refused.
TEST_F(OptionsDialog, OkSavesAThousandRowsInOrderAndRefusesMore) {
    std::vector<TStockRow> rows;
    for (int i = 0; i < kMaxWatchedRows; ++i)
        rows.push_back({QStringLiteral("%1").arg(600000 + i), QString()});
    rows.back() = {QStringLiteral("00700"), QStringLiteral("腾讯控股")};
    context_.Stocks = rows;
    {
        auto d = Open();
        d->btnOKClick();
        EXPECT_EQ(d->result(), QDialog::Accepted);
    }
    const QStringList keys = Order();
    EXPECT_TRUE(keys.contains(QStringLiteral("00700999")));
    const std::vector<std::string> codes = OrderedStockCodes(keys);
    ASSERT_EQ(codes.size(), rows.size());
    EXPECT_EQ(codes.back(), "00700");
    EXPECT_EQ(codes[998], "600998");

    context_.Stocks.push_back({QStringLiteral("000001"), QString()});
    auto d = Open();
    d->btnOKClick();
    EXPECT_NE(d->result(), QDialog::Accepted);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Text, WatchedListFullMessage());
    EXPECT_EQ(Order(), keys);
    // Nor does the separator make one row too many.
    d->StocksPage()->lvStocks->setCurrentItem(d->StocksPage()->lvStocks->topLevelItem(0));
    shown_.clear();
    d->StocksPage()->sbDivideClick();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(d->StocksPage()->lvStocks->topLevelItemCount(), kMaxWatchedRows + 1);
}

TEST_F(OptionsDialog, SmsAlertsWithoutAPhoneOfferTheSmsPage) {
    int asked = 0;
    context_.AskYesNo = [&asked](const QString&, const QString&) { return ++asked > 0; };
    std::vector<QStringList> sent;
    context_.SendSms = [&sent](const QString& u, const QString& p, const QString& to,
                               const QString& m) {
        sent.push_back({u, p, to, m});
        return QStringLiteral("gateway down");
    };
    auto d = Open();
    d->OtherPage()->cbAlertType->setCurrentIndex(2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d->CurrentPage(), 6);

    d->FetionPage()->EditPhoneNum->setText(QStringLiteral("13800000000"));
    d->FetionPage()->EditPhonePassword->setText(QStringLiteral("pw"));
    d->FetionPage()->sbTestSMSClick();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0],
              (QStringList{QStringLiteral("13800000000"), QStringLiteral("pw"),
                           QStringLiteral("13800000000"), QString::fromUtf8(kSmsTestMessage)}));
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_.back().Text,
              QStringLiteral("发送成功，如果没有收到短信，说明您的飞信功能不能正常使用。"));
}

TEST_F(OptionsDialog, PushPageRoundTripWithKeysScrambled) {
    // A key typed into the store by hand is read as it stands and kept
    // scrambled from then on.
    Write("Option", "Push", "Key", QStringLiteral("plain-key"));
    int asked = 0;
    context_.AskYesNo = [&asked](const QString&, const QString&) { return ++asked > 0; };
    {
        auto d = Open();
        TPushPage& page = *d->PushPage();
        EXPECT_EQ(page.EditKey->text(), QStringLiteral("plain-key"));
        EXPECT_EQ(Read("Option", "Push", "Key"), ScramblePassword(QStringLiteral("plain-key")));

        // Push alerts without a service chosen offer the push page.
        d->OtherPage()->cbAlertType->setCurrentIndex(3);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(d->Caption(), QStringLiteral("推送"));
        EXPECT_EQ(d->CurrentPage(), d->Tree()->currentItem()->data(0, Qt::UserRole).toInt());
        EXPECT_EQ(page.EditKey->echoMode(), QLineEdit::Password);
        EXPECT_EQ(page.EditSecret->echoMode(), QLineEdit::Password);

        page.cbDesktop->setChecked(true);
        page.cbService->setCurrentIndex(6);
        page.EditServer->setText(QStringLiteral("https://oapi.example.com"));
        page.EditKey->setText(QStringLiteral("dt-token"));
        page.EditSecret->setText(QStringLiteral("SECsign"));
        d->btnOKClick();
    }
    EXPECT_EQ(Read("Option", "Other", "AlertType"), QStringLiteral("3"));
    EXPECT_EQ(Read("Option", "Push", "Desktop"), QStringLiteral("1"));
    EXPECT_EQ(Read("Option", "Push", "Service"), QStringLiteral("6"));
    EXPECT_EQ(Read("Option", "Push", "Server"), QStringLiteral("https://oapi.example.com"));
    for (const auto& [key, typed] :
         {std::pair{"Key", "dt-token"}, std::pair{"Secret", "SECsign"}}) {
        const QString stored = Read("Option", "Push", key);
        EXPECT_TRUE(IsScrambledText(stored)) << key;
        EXPECT_FALSE(stored.contains(QString::fromLatin1(typed))) << key;
        EXPECT_EQ(UnscramblePassword(stored), QString::fromLatin1(typed)) << key;
    }
    const TPushSettings loaded = LoadSettings(Db()).Push;
    EXPECT_TRUE(loaded.Desktop);
    EXPECT_EQ(loaded.Service, 6);
    EXPECT_EQ(loaded.Key, QStringLiteral("dt-token"));
    EXPECT_EQ(loaded.Secret, QStringLiteral("SECsign"));

    auto d = Open();
    TPushPage& page = *d->PushPage();
    EXPECT_TRUE(page.cbDesktop->isChecked());
    EXPECT_EQ(page.cbService->currentText(), QStringLiteral("钉钉机器人"));
    EXPECT_EQ(page.EditKey->text(), QStringLiteral("dt-token"));
    EXPECT_EQ(page.EditSecret->text(), QStringLiteral("SECsign"));
    EXPECT_EQ(d->OtherPage()->cbAlertType->currentText(), QStringLiteral("推送"));
    page.cbService->setCurrentIndex(0);
    page.EditKey->clear();
    page.EditSecret->clear();
    d->btnOKClick();
    EXPECT_EQ(Read("Option", "Push", "Key"), QString());
    EXPECT_EQ(LoadSettings(Db()).Push.Service, 0);
}

TEST_F(OptionsDialog, PushTestShowsTheServiceAnswerWithoutTheKey) {
    TSimMarket market({});
    ASSERT_TRUE(market.Start());
    auto d = Open();
    TPushPage& page = *d->PushPage();
    page.cbService->setCurrentIndex(1);  // ntfy, whose answer names the topic
    page.EditServer->setText(QString::fromStdString(market.BaseUrl()));
    page.EditKey->setText(QStringLiteral("tw-topic-9"));

    TFaultSwitches refuse;
    refuse.refuse = true;
    const struct {
        bool Refuse;
        const char* Start;
        QMessageBox::Icon Icon;
    } cases[] = {
        {false, "推送成功，服务的回复：\n", QMessageBox::Information},
        {true, "推送失败，服务的回复：\n", QMessageBox::Critical},
    };
    for (const auto& c : cases) {
        market.SetFaults(c.Refuse ? refuse : TFaultSwitches());
        shown_.clear();
        page.btnTestClick();
        EXPECT_FALSE(page.btnTest->isEnabled()) << "one test at a time";
        ASSERT_TRUE(ProcessUntil([this] { return !shown_.empty(); }));
        EXPECT_TRUE(shown_[0].Text.startsWith(QString::fromUtf8(c.Start)))
            << shown_[0].Text.toStdString();
        EXPECT_GT(shown_[0].Text.size(), QString::fromUtf8(c.Start).size());
        EXPECT_FALSE(shown_[0].Text.contains(QStringLiteral("tw-topic-9")));
        EXPECT_EQ(shown_[0].Icon, c.Icon);
        EXPECT_TRUE(page.btnTest->isEnabled());
    }
    const auto pushes = market.PushMessages();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].key, "tw-topic-9");
    EXPECT_EQ(pushes[0].text, kPushTestMessage);

    // With a sender in the context the test goes through it, with the
    // values typed and not yet saved.
    std::vector<TPushSettings> sent;
    context_.TestPush = [&sent](const TPushSettings& push, const QString&, const QString&, QObject*,
                                std::function<void(const TPushResult&)> done) {
        sent.push_back(push);
        done({true, QStringLiteral("ok")});
    };
    auto again = Open();
    again->PushPage()->cbService->setCurrentIndex(2);
    again->PushPage()->EditKey->setText(QStringLiteral("bark-1"));
    again->PushPage()->btnTestClick();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Service, 2);
    EXPECT_EQ(sent[0].Key, QStringLiteral("bark-1"));
}

TEST_F(OptionsDialog, ProxyTestThroughLoopback) {
    TSimMarket market({});
    ASSERT_TRUE(market.Start());
    context_.InForce.Hosts.Quote = QString::fromStdString(market.BaseUrl());
    loopback::THttpProxy proxy;
    const struct {
        uint16_t port;
        QString text;
        QMessageBox::Icon icon;
    } cases[] = {
        {proxy.Port(), QStringLiteral("代理服务器连接成功。"), QMessageBox::Information},
        // What failed, in words the user knows, not a Windows function's name.
        {loopback::ClosedPort(),
         QStringLiteral("代理服务器连接失败，失败信息：无法连接代理服务器（错误 7）"),
         QMessageBox::Critical},
    };
    for (const auto& c : cases) {
        auto d = Open();
        TNetworkPage& page = *d->NetworkPage();
        page.cbbProxy->setCurrentIndex(2);
        page.EditProxyIP->setText(QStringLiteral("127.0.0.1"));
        page.EditProxyPort->setText(QString::number(c.port));
        shown_.clear();
        page.btnTestProxyClick();
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].Text, c.text);
        EXPECT_EQ(shown_[0].Icon, c.icon);
        EXPECT_TRUE(page.btnTestProxy->isEnabled());
    }
}

TEST_F(OptionsDialog, InterfacePageActsAtOnceOnlyWhenTheUserDoes) {
    std::vector<int> opacity;
    context_.SetOpacity = [&opacity](int alpha) { opacity.push_back(alpha); };
    context_.InForce.Interface.AlphaBlendValue = 180;
    Write("Option", "Interface", "IconIndex", QStringLiteral("3"));
    Write("Option", "Interface", "TrayIconHint", QStringLiteral("my hint"));
    auto d = Open();
    TInterfacePage& page = *d->InterfacePage();
    EXPECT_TRUE(opacity.empty());  // loading is not a change
    EXPECT_EQ(page.TrackBar->value(), 180);
    EXPECT_EQ(page.EditTrayIconHint->text(), QStringLiteral("my hint"));
    EXPECT_FALSE(d->LayoutChanged());

    page.TrackBar->setValue(100);
    EXPECT_EQ(opacity, std::vector<int>{100});
    page.cbIcon->setCurrentIndex(1);
    EXPECT_EQ(page.EditTrayIconHint->text(), QStringLiteral("Outlook Express"));
    page.cbIcon->setCurrentIndex(12);
    EXPECT_EQ(page.EditTrayIconHint->text(), QString());
    page.cbShowTitle->click();
    EXPECT_TRUE(d->LayoutChanged());
}

// Texts name what this desktop has: no Internet Explorer, no registry.
TEST_F(OptionsDialog, TextsSpeakOfTheDesktopItRunsOn) {
    auto d = Open();
    EXPECT_EQ(d->NetworkPage()->cbbProxy->itemText(1), QStringLiteral("使用系统代理设置"));
    d->OtherPage()->cbAutoRun->setChecked(false);
    d->OtherPage()->cbAutoRun->click();
    ASSERT_EQ(shown_.size(), 1u);
#if !defined(Q_OS_WIN)
    EXPECT_FALSE(shown_[0].Text.contains(QStringLiteral("注册表"))) << shown_[0].Text.toStdString();
    EXPECT_TRUE(
        shown_[0].Text.startsWith(QStringLiteral("这是本软件唯一需要往自动启动文件夹中写信息")))
        << shown_[0].Text.toStdString();
#endif
}

TEST_F(OptionsDialog, ProxyChoiceEnablesItsBoxes) {
    auto d = Open();
    TNetworkPage& page = *d->NetworkPage();
    page.EditProxyUser->setText(QStringLiteral("u"));
    const struct {
        int choice;
        bool server, test, domainShown, userShown;
    } cases[] = {
        {0, false, false, false, true},
        {1, false, true, false, true},
        {2, true, true, true, true},
        {3, true, true, false, false},
    };
    for (const auto& c : cases) {
        page.cbbProxy->setCurrentIndex(c.choice);
        EXPECT_EQ(page.EditProxyIP->isEnabled(), c.server) << c.choice;
        EXPECT_EQ(page.btnTestProxy->isEnabled(), c.test) << c.choice;
        EXPECT_EQ(!page.EditDoman->isHidden(), c.domainShown) << c.choice;
        EXPECT_EQ(!page.EditProxyUser->isHidden(), c.userShown) << c.choice;
    }
    EXPECT_EQ(page.EditProxyUser->text(), QString());  // SOCKS 4 has no user
}

TEST_F(OptionsDialog, PriceBoxesTakeDigitsAndThePointOnly) {
    auto d = Open();
    QLineEdit* buy = d->StocksPage()->EditBuy;
    for (const auto& [key, text] :
         {std::pair{Qt::Key_1, "1"}, std::pair{Qt::Key_A, "a"}, std::pair{Qt::Key_Period, "."},
          std::pair{Qt::Key_Minus, "-"}, std::pair{Qt::Key_5, "5"}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QCoreApplication::sendEvent(buy, &press);
    }
    EXPECT_EQ(buy->text(), QStringLiteral("1.5"));
    // The code box is not filtered.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
    QCoreApplication::sendEvent(d->StocksPage()->EditCode, &letter);
    EXPECT_EQ(d->StocksPage()->EditCode->text(), QStringLiteral("p"));
}

// The candidate list under the stock page's code box.
TEST_F(OptionsDialog, CandidatesFollowTypingAndFillTheBoxes) {
    TStockCatalogue catalogue;
    std::vector<QString> entries = {QStringLiteral("600000 浦发银行\tpfyh"),
                                    QStringLiteral("601398 工商银行股份\tgsyh")};
    for (int i = 0; i < 20; ++i)
        entries.push_back(QStringLiteral("0006%1 股票%1\tgp").arg(i, 2, 10, QLatin1Char('0')));
    catalogue.Publish(entries);
    context_.Catalogue = &catalogue;
    auto d = Open();
    TStocksPage& page = *d->StocksPage();
    QListWidget* list = page.Candidates->List();

    page.EditCode->setText(QStringLiteral("6"));
    EXPECT_EQ(list->count(), kCandidateLimit);
    EXPECT_TRUE(page.Candidates->Panel()->isVisible());
    page.EditCode->setText(QStringLiteral("xyz"));
    EXPECT_FALSE(page.Candidates->Panel()->isVisible());

    page.EditCode->setText(QStringLiteral("银行"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(page.EditCode, &down);
    QCoreApplication::sendEvent(page.EditCode, &down);  // not past the last
    EXPECT_EQ(list->currentRow(), 1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(page.EditCode, &enter);
    EXPECT_EQ(page.EditCode->text(), QStringLiteral("601398"));
    EXPECT_EQ(page.EditName->text(), QStringLiteral("工商银行"));
    EXPECT_FALSE(page.Candidates->Panel()->isVisible());
}

// No catalogue: the search service alone finds the stock; when it does
// not answer either, the list says so and takes nothing.
TEST_F(OptionsDialog, TheLiveLookupFillsTheCandidatesOrSaysItCannot) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TWorkerSet workers;
    context_.Lookup = StarterFor(workers, *market);
    auto d = Open();
    TStocksPage& page = *d->StocksPage();
    QListWidget* list = page.Candidates->List();
    QFrame* panel = page.Candidates->Panel();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);

    page.EditCode->setText(QStringLiteral("zsyh"));
    EXPECT_FALSE(panel->isVisible());  // typing does not wait for the answer
    ASSERT_TRUE(ProcessUntil([&] { return panel->isVisible(); }));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("600036 招商银行"));
    QCoreApplication::sendEvent(page.EditCode, &enter);
    EXPECT_EQ(page.EditCode->text(), QStringLiteral("600036"));
    EXPECT_EQ(page.EditName->text(), QStringLiteral("招商银行"));
    EXPECT_FALSE(panel->isVisible());

    market->Stop();
    page.EditCode->setText(QStringLiteral("gzmt"));
    ASSERT_TRUE(ProcessUntil([&] { return panel->isVisible(); }));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("无法连接查询服务"));
    EXPECT_FALSE(list->item(0)->flags() & Qt::ItemIsSelectable);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(page.EditCode, &down);
    QCoreApplication::sendEvent(page.EditCode, &enter);
    EXPECT_EQ(page.EditCode->text(), QStringLiteral("gzmt"));  // nothing taken
    EXPECT_EQ(page.EditName->text(), QStringLiteral("招商银行"));
    EXPECT_FALSE(panel->isVisible());
    d.reset();
}

TEST(QuickAdd, EnterActsOnTheLiveAnswerWithoutBlocking) {
    auto market = StartMarket(PinnedAt("10:30:00"));
    TWorkerSet workers;
    const TStockCatalogue catalogue;  // none downloaded
    std::vector<std::pair<QString, QString>> added;
    TFormAddStock form(
        catalogue,
        [&added](const QString& code, const QString& name) {
            added.emplace_back(code, name);
            return true;
        },
        nullptr, StarterFor(workers, *market));
    int menus = 0;
    QStringList offered;
    bool enabled = true;
    form.SetMenuChooser([&](QMenu& menu, const QPoint&) {
        ++menus;
        offered.clear();
        for (const QAction* a : menu.actions()) {
            offered.append(a->text());
            enabled = a->isEnabled();
        }
        return 0;
    });
    std::vector<Shown> shown;
    form.SetMessagePresenter([&shown](const QString& t, const QString& c, QMessageBox::Icon i) {
        shown.push_back({t, c, i});
    });

    form.EditCode()->setText(QStringLiteral("zsyh"));
    form.AddTyped();  // before the pause is over
    EXPECT_TRUE(added.empty());
    ASSERT_TRUE(ProcessUntil([&] { return !added.empty(); }));
    EXPECT_EQ(added, (std::vector<std::pair<QString, QString>>{
                         {QStringLiteral("600036"), QStringLiteral("招商银行")}}));
    EXPECT_EQ(form.EditCode()->text(), QStringLiteral("600036"));

    // Typing on before the answer came drops that Enter.
    form.EditCode()->setText(QStringLiteral("gzmt"));
    form.AddTyped();
    form.EditCode()->setText(QStringLiteral("gzm"));
    ASSERT_TRUE(ProcessUntil([&] { return !form.Lookup().Pending(); }));
    ProcessUntil([] { return false; }, 100);
    EXPECT_EQ(added.size(), 1u);

    // Nothing answers: a search says so, a code goes in as typed.
    market->Stop();
    form.EditCode()->setText(QStringLiteral("txkg"));
    form.AddTyped();
    ASSERT_TRUE(ProcessUntil([&] { return menus == 1; }));
    EXPECT_EQ(offered, QStringList{QStringLiteral("无法连接查询服务")});
    EXPECT_FALSE(enabled);
    EXPECT_EQ(added.size(), 1u);
    EXPECT_TRUE(shown.empty());
    form.EditCode()->setText(QStringLiteral("600016"));
    form.AddTyped();
    ASSERT_TRUE(ProcessUntil([&] { return added.size() == 2; }));
    EXPECT_EQ(added.back(), (std::pair{QStringLiteral("600016"), QString()}));
}

TEST(QuickAdd, OneMatchAddsAtOnceSeveralAskFirst) {
    TStockCatalogue catalogue;
    catalogue.Publish({QStringLiteral("600000 浦发银行\tpfyh"),
                       QStringLiteral("000001 平安银行\tpayh"),
                       QStringLiteral("000002 万科Ａ\twka")});
    std::vector<std::pair<QString, QString>> added;
    TFormAddStock form(catalogue, [&added](const QString& code, const QString& name) {
        added.emplace_back(code, name);
        return true;
    });
    int menus = 0;
    QStringList offered;
    form.SetMenuChooser([&](QMenu& menu, const QPoint&) {
        ++menus;
        offered.clear();
        for (const QAction* a : menu.actions())
            offered.append(a->text());
        return 1;
    });

    form.EditCode()->setText(QStringLiteral("pfyh"));
    form.AddTyped();
    EXPECT_EQ(menus, 0);
    form.EditCode()->setText(QStringLiteral("00000"));
    form.AddTyped();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(offered,
              (QStringList{QStringLiteral("600000 浦发银行"), QStringLiteral("000001 平安银行"),
                           QStringLiteral("000002 万科Ａ")}));
    form.EditCode()->setText(QStringLiteral("300059"));  // not in the catalogue
    form.AddTyped();
    EXPECT_EQ(added, (std::vector<std::pair<QString, QString>>{
                         {QStringLiteral("600000"), QStringLiteral("浦发银行")},
                         {QStringLiteral("000001"), QStringLiteral("平安银行")},
                         {QStringLiteral("300059"), QString()}}));
}

}  // namespace

namespace {

TEST(QuickAdd, ADismissedMenuOrATextThatIsNoCodeAddsNothing) {
    TStockCatalogue catalogue;
    catalogue.Publish(
        {QStringLiteral("600000 浦发银行\tpfyh"), QStringLiteral("600001 邯郸钢铁\thdgt"),
         QStringLiteral("600015 华夏银行\thxyh"), QStringLiteral("000001 平安银行\tpayh")});
    std::vector<QString> added;
    TFormAddStock form(catalogue, [&added](const QString& code, const QString&) {
        added.push_back(code);
        return true;
    });
    int menus = 0;
    form.SetMenuChooser([&menus](QMenu&, const QPoint&) {
        ++menus;
        return -1;  // Esc
    });
    std::vector<Shown> shown;
    form.SetMessagePresenter([&shown](const QString& t, const QString& c, QMessageBox::Icon i) {
        shown.push_back({t, c, i});
    });
    for (const char* typed : {"p", "yh", "60000"}) {
        form.EditCode()->setText(QString::fromLatin1(typed));
        form.AddTyped();
    }
    EXPECT_EQ(menus, 3);
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(shown.empty());

    // Nothing matches: what was typed is added only when it is a code.
    for (const char* typed : {"zz", "1234567", "700001"}) {
        form.EditCode()->setText(QString::fromLatin1(typed));
        form.AddTyped();
    }
    EXPECT_TRUE(added.empty());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("信息提示"));
    EXPECT_TRUE(shown[0].Text.contains(QStringLiteral("不是股票代码")));
    form.EditCode()->setText(QStringLiteral("00700"));
    form.AddTyped();
    EXPECT_EQ(added, std::vector<QString>{QStringLiteral("00700")});

    // A full list says so.
    TFormAddStock full(catalogue, [](const QString&, const QString&) -> bool {
        throw std::length_error(WatchedListFullMessage().toStdString());
    });
    full.SetMessagePresenter([&shown](const QString& t, const QString& c, QMessageBox::Icon i) {
        shown.push_back({t, c, i});
    });
    full.EditCode()->setText(QStringLiteral("600015"));
    full.AddTyped();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown.back().Text, WatchedListFullMessage());
}

}  // namespace
