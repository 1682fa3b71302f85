/*
 * Drives the account settings pane with real mouse clicks and keys against a FakeAccount, and
 * checks what it shows and which operations it asks for. A Pane fills the account, builds the view
 * on it and shows it off screen; later changes reach the view through an announcement followed by
 * turn(), which runs the queued work. The pane's setup and update callbacks write into the same
 * `calls` list as the account's operations, so one list shows both what was called and in what
 * order. Several tests look at that list before and after turn() to tell immediate effects from
 * queued ones.
 */
#include "app/controls/notice.h"
#include "app/controls/page_header.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "app/settings/account_settings_view.h"
#include "app/setup/browser_refusal.h"
#include "build_settings.h"
#include "model/texts.h"
#include "setup_rig.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace trelbo;
using namespace trelbo::setuptest;
using namespace Qt::StringLiterals;

// Lets the state travel through QVariant as a test column. It has to stand at global scope and
// before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(trelbo::setuptest::AccountState)

namespace {

using ButtonOf = TrelboButton* (AccountSettingsView::*)() const;

// Press and release are delivered before this returns, so direct click handlers have already run;
// queued work still waits for turn(). A disabled button ignores the click.
void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// A paired state with a store name, which paired() itself leaves empty.
AccountState named(Phase phase)
{
    AccountState state = paired(phase);
    state.storeName = u"Corner Shop"_s;
    return state;
}

// Changes the phase alone and works on a copy, which allows combinations the ready-made states
// lack, such as needsApproval without a store.
AccountState withPhase(AccountState state, Phase phase)
{
    state.phase = phase;
    return state;
}

// Signed out, but with the saved session still waiting to be removed from the keyring.
AccountState removal()
{
    AccountState state = signedOut();
    state.needsKeychainRemoval = true;
    return state;
}

// The pane on a hand-driven account, shown off screen; the setup and update actions are written
// into the account's calls, so their order with the account's own operations shows.
struct Pane {
    // Declared before the view, which refers to it: members are destroyed in reverse order, so the
    // account outlives the view.
    FakeAccount account;
    // Optional, so that the view can be built in the constructor body, after the account has its
    // state.
    std::optional<AccountSettingsView> view;

    explicit Pane(const AccountState& state, bool canOpenAdmin = true)
    {
        // The announcement made in here has no listener yet; the view takes the state when it is
        // built.
        apply(account, state);
        // apply() sets neither this nor the email, so both are set here, before the view reads
        // them. A later apply() leaves them as they are.
        account.setCanOpenStoreAdmin(canOpenAdmin);
        // The address contains markup on purpose: a label that took it for rich text could not be
        // told from its text, but the raw string must come through unchanged.
        account.setEmail(state.signedIn ? std::optional(u"<i>owner</i>@example.com"_s) : std::nullopt);
        view.emplace(
            account, [this] { account.calls.append(u"onSetup"_s); }, [this] { account.calls.append(u"onUpdate"_s); });
        // isVisible() is true just for widgets that were shown together with their parents. This
        // attribute allows show() without a window appearing.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(600, 700);
        view->show();
    }
    AccountSettingsView* operator->() { return &*view; }
};

// QDesktopServices calls a URL handler through the name of a slot, so catching a URL takes a
// QObject with this slot and not a plain function.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

class AccountSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whatEachStateShows_data()
    {
        // The columns from "primary" to "admin" count just for rows with a store button, and
        // "storeLine" just for rows without a notice.
        QTest::addColumn<AccountState>("state");
        QTest::addColumn<QString>("pill");        // empty: none
        QTest::addColumn<QString>("notice");      // empty: none, the store line instead
        QTest::addColumn<QString>("storeLine");
        QTest::addColumn<QString>("storeButton"); // empty: no store buttons
        QTest::addColumn<bool>("primary");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("account");
        QTest::addColumn<QString>("signOut");

        const QString signOut = u"Sign out of this computer"_s;
        // The line joins store name and account message. apply() writes "Status of" and the number
        // of the phase's kind, which is 5 for connected.
        QTest::newRow("live with a named store")
            << named(Phase::connected) << u"Live"_s << QString() << u"Corner Shop · Status of 5"_s
            << u"Switch store…"_s << false << true << true << signOut;
        // The account is still signed in but has no store, so connecting one becomes the primary
        // action and the admin page is not offered.
        QTest::newRow("store access revoked")
            << withPhase(signedInNoStore(), Phase::needsApproval) << u"Needs approval"_s
            << u"Store access needs approval again"_s << QString() << u"Connect a store…"_s << true << false << true
            << signOut;
        // Store actions disappear although a store is paired and named; the update button takes
        // their place.
        QTest::newRow("update required") << named(Phase::updateRequired) << u"Update needed"_s
                                         << u"Update Trelbo to continue"_s << QString() << QString() << false
                                         << false << true << signOut;
        QTest::newRow("offline") << named(Phase::offline) << u"Offline · retrying"_s << u"Offline · saved alerts"_s
                                 << QString() << u"Switch store…"_s << false << true << true << signOut;
        QTest::newRow("signed in, no store") << signedInNoStore() << QString() << QString()
                                             << u"No store connected yet."_s << u"Connect a store…"_s << true
                                             << false << true << signOut;
        // The account section stays although nobody is signed in, since it holds the button that
        // retries the removal.
        QTest::newRow("signed out, saved session left")
            << removal() << QString() << QString() << u"Not signed in."_s << u"Set up Trelbo…"_s << true << false
            << true << u"Retry sign out"_s;
        // The sign-out button keeps its normal text inside the hidden section, so that text is
        // compared here as well.
        QTest::newRow("signed out") << signedOut() << QString() << QString() << u"Not signed in."_s
                                    << u"Set up Trelbo…"_s << true << false << false << signOut;
    }

    void whatEachStateShows()
    {
        QFETCH(AccountState, state);
        QFETCH(QString, pill);
        QFETCH(QString, notice);
        QFETCH(QString, storeButton);
        QFETCH(bool, primary);
        Pane pane(state);

        QCOMPARE(pane->header()->detail()->text(),
                 state.signedIn ? u"Signed in on this computer. Your session is saved in your keyring."_s
                                : u"Sign in to connect this computer to your store."_s);
        QCOMPARE(pane->pill()->isVisible(), !pill.isEmpty());
        if (!pill.isEmpty())
            QCOMPARE(pane->pill()->label(), pill);
        // Notice and store line exclude each other: exactly one of them is visible in each row.
        QCOMPARE(pane->storeNotice()->isVisible(), !notice.isEmpty());
        QCOMPARE(pane->storeLine()->isVisible(), notice.isEmpty());
        if (!notice.isEmpty())
            QCOMPARE(pane->storeNotice()->title(), notice);
        else
            QTEST(pane->storeLine()->text(), "storeLine");
        // The offline notice has a fixed title, so the account's own message moves into the
        // detail.
        if (state.phase.kind() == Phase::offline)
            QCOMPARE(pane->storeNotice()->detail(), pane.account.message());

        QCOMPARE(pane->updateButton()->isVisible(), state.phase.kind() == Phase::updateRequired);
        QCOMPARE(pane->storeButtons()->isVisible(), !storeButton.isEmpty());
        if (!storeButton.isEmpty()) {
            QCOMPARE(pane->storeButton()->text(), storeButton);
            QCOMPARE(pane->storeButton()->kind(), primary ? TrelboButton::Kind::primary : TrelboButton::Kind::secondary);
            // QTEST compares with the named column directly, which is why some columns have no
            // QFETCH above.
            QTEST(pane->adminButton()->isVisible(), "admin");
        }
        QTEST(pane->accountSection()->isVisible(), "account");
        QTEST(pane->signOutButton()->text(), "signOut");
        QCOMPARE(pane->emailLine()->isVisible(), state.signedIn);
        if (state.signedIn)
            QCOMPARE(pane->emailLine()->text(), u"<i>owner</i>@example.com"_s);
        QVERIFY(!pane->appleNotice()->isVisible());
        QVERIFY(pane->isEnabled());
    }

    void thePaneFollowsTheAccountOnTheNextTurn()
    {
        Pane pane(signedInNoStore());
        apply(pane.account, named(Phase::connected));
        // The change is announced but not yet shown: the view updates on the next turn, so that
        // several changes in a row cost one update.
        QVERIFY(!pane->pill()->isVisible());
        turn();
        QVERIFY(pane->pill()->isVisible());
        QCOMPARE(pane->storeButton()->text(), u"Switch store…"_s);

        // Busy: the whole pane, and so no button, reacts.
        AccountState busy = named(Phase::connected);
        // Busy disables the pane itself, and Qt then treats its children as disabled too, so both
        // clicks below are dropped.
        busy.busy = true;
        apply(pane.account, busy);
        turn();
        QVERIFY(!pane->isEnabled());
        click(pane->storeButton());
        click(pane->signOutButton());
        // Without this turn, a queued operation such as signOut could still be waiting and the
        // empty list would prove nothing.
        turn();
        QCOMPARE(pane.account.calls, QStringList());

        // The admin page needs a known shop.
        Pane unknown(named(Phase::connected), false);
        QVERIFY(unknown->adminButton()->isVisible());
        QVERIFY(!unknown->adminButton()->isEnabled());
    }

    // While the browser could not open the sign-in or connect page, the store section says so with
    // the page's link, in place of its line.
    void aRefusedPageShowsInTheStoreSection()
    {
        AccountState state = signedInNoStore();
        state.phase = Phase::pairingWith(u"REQ-7F3K-29QD"_s);
        Pane pane(state);
        // A pairing under way is not enough to show the refusal; it takes a refused page.
        QVERIFY(!pane->refusal()->isVisible());
        const QUrl page(u"https://trelbo.example/native/connect?id=abc_DEF-123"_s);
        pane.account.setMessage(texts::accountBrowserRefused.toString());
        pane.account.setRefusedPage(page);
        // Message and page are both set before this one announcement, so the pane sees them
        // together.
        pane.account.announce();
        turn();
        QVERIFY(pane->refusal()->isVisible());
        QVERIFY(!pane->storeLine()->isVisible());
        QCOMPARE(pane->refusal()->notice()->title(), texts::accountBrowserRefused.toString());
        QCOMPARE(pane->refusal()->link()->text(), page.toString());
        click(pane->refusal()->retryButton());
        // No turn() comes before this check: the retry reaches the account within the click.
        QCOMPARE(pane.account.calls, QStringList{u"reopenBrowser"_s});
    }

    void eachButtonDoesItsPart_data()
    {
        // "atOnce" is the call list right after the click and "nextTurn" the whole list one turn
        // later, so it repeats the immediate calls.
        QTest::addColumn<AccountState>("state");
        QTest::addColumn<ButtonOf>("button");
        QTest::addColumn<QStringList>("atOnce");
        QTest::addColumn<QStringList>("nextTurn");

        // A braced list cannot be an operand of `<<`, so this wraps it into a QStringList.
        const auto list = [](std::initializer_list<QString> items) { return QStringList(items); };
        // Setup opens at once and pairing follows a turn later. The flag is true with a paired
        // store to switch from and false in the next row, where there is none.
        QTest::newRow("switch store") << named(Phase::connected) << ButtonOf(&AccountSettingsView::storeButton)
                                      << list({u"onSetup"_s}) << list({u"onSetup"_s, u"beginPairing true"_s});
        QTest::newRow("connect a store") << signedInNoStore() << ButtonOf(&AccountSettingsView::storeButton)
                                         << list({u"onSetup"_s}) << list({u"onSetup"_s, u"beginPairing false"_s});
        // Signed out, the button just opens setup; no sign-in is started on the user's behalf.
        QTest::newRow("set up") << signedOut() << ButtonOf(&AccountSettingsView::storeButton)
                                << list({u"onSetup"_s}) << list({u"onSetup"_s});
        QTest::newRow("sign in again") << named(Phase::connected) << ButtonOf(&AccountSettingsView::signInAgainButton)
                                       << list({u"onSetup"_s}) << list({u"onSetup"_s, u"beginSignIn"_s});
        // Sign-out waits for the next turn and does not open setup.
        QTest::newRow("sign out") << named(Phase::connected) << ButtonOf(&AccountSettingsView::signOutButton)
                                  << list({}) << list({u"signOut"_s});
        QTest::newRow("retry sign out") << removal() << ButtonOf(&AccountSettingsView::signOutButton) << list({})
                                        << list({u"signOut"_s});
        QTest::newRow("open store admin") << named(Phase::connected) << ButtonOf(&AccountSettingsView::adminButton)
                                          << list({u"openStoreAdmin"_s}) << list({u"openStoreAdmin"_s});
        QTest::newRow("update") << named(Phase::updateRequired) << ButtonOf(&AccountSettingsView::updateButton)
                                << list({u"onUpdate"_s}) << list({u"onUpdate"_s});
    }

    void eachButtonDoesItsPart()
    {
        QFETCH(AccountState, state);
        QFETCH(ButtonOf, button);
        Pane pane(state);
        // Unary `*` binds tighter than `.*`, so this first takes the view out of the optional and
        // then calls the getter on it.
        click((*pane.view.*button)());
        QTEST(pane.account.calls, "atOnce");
        turn();
        QTEST(pane.account.calls, "nextTurn");
    }

    void deletingAsksFirst()
    {
        Pane pane(named(Phase::connected));
        // Becomes null by itself when the box is deleted, so the test holds no dangling pointer
        // after the dialog closes.
        QPointer<QMessageBox> box;
        // Supplies the box the pane will use, so the test can reach it. The factory runs for each
        // opening, and `box` then refers to the latest one.
        pane->setConfirmFactory([&](QWidget* parent) {
            box = new QMessageBox(parent);
            return box.data();
        });
        const auto button = [&box](const QString& text) {
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == text)
                    return b;
            }
            // The cast keeps the lambda's return type the same in both returns; a bare nullptr
            // would have another type. Callers get null when no button has that text.
            return static_cast<QAbstractButton*>(nullptr);
        };

        // The click returns while the question is still open, so the dialog must not block in
        // exec(); otherwise the checks below would not be reached.
        click(pane->deleteButton());
        QVERIFY(box);
        QVERIFY(pane->deleting());
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        // Labels with text have to be set to plain text explicitly, as Qt's default guesses the
        // format from the content. Empty labels are skipped.
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        }
        QCOMPARE(box->text(), u"Delete your Trelbo account?"_s);
        QCOMPARE(box->informativeText(),
                 u"This removes your account and computer access. The shared store installation remains available to its staff. A fresh sign-in may be required."_s);
        QAbstractButton* cancel = button(u"Cancel"_s);
        QAbstractButton* remove = button(u"Delete account"_s);
        QVERIFY(cancel && remove);
        QCOMPARE(box->buttonRole(cancel), QMessageBox::RejectRole);
        QCOMPARE(box->buttonRole(remove), QMessageBox::DestructiveRole);
        // Escape must lead to Cancel, so that dismissing the question cannot delete anything.
        QCOMPARE(box->escapeButton(), cancel);

        click(cancel);
        QVERIFY(!pane->deleting());
        // Gives a wrongly queued deletion the chance to run before the list is checked.
        turn();
        QCOMPARE(pane.account.calls, QStringList());

        // Escape closes it the same way.
        click(pane->deleteButton());
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(!pane->deleting());

        click(pane->deleteButton());
        click(button(u"Delete account"_s));
        // The dialog counts as finished as soon as it is confirmed, one turn before the account is
        // asked to delete.
        QVERIFY(!pane->deleting());
        QCOMPARE(pane.account.calls, QStringList());
        turn();
        QCOMPARE(pane.account.calls, QStringList{u"deleteAccount"_s});
    }

    void afterADeletionAppleAccessCanBeReviewed()
    {
        // Signed out, as after a deletion: the notice depends on its own flag and not on a
        // session.
        Pane pane(signedOut());
        pane.account.setNeedsAppleRevocation(true);
        pane.account.announce();
        turn();
        QVERIFY(pane->appleNotice()->isVisible());
        QCOMPARE(pane->appleNotice()->kind(), Notice::Kind::warning);
        QCOMPARE(pane->appleNotice()->title(), u"Remove Trelbo from your Apple account"_s);
        // With no session and no keyring removal left, nothing remains for the account section to
        // offer.
        QVERIFY(!pane->accountSection()->isVisible());
        QCOMPARE(pane->storeButton()->text(), u"Set up Trelbo…"_s);

        UrlCatcher browser;
        // Sends https addresses to the catcher in place of the desktop's browser, for the whole
        // process.
        QDesktopServices::setUrlHandler(u"https"_s, &browser, "open");
        click(pane->reviewAppleButton());
        // Unset before `browser` goes out of scope, or the global handler would point to a
        // destroyed object.
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(appleAccountURL.toString())});
        QCOMPARE(browser.opened.constFirst().scheme(), u"https"_s);
    }
};

// Widgets need a QApplication, which this main creates. The moc output below covers both Q_OBJECT
// classes of this source file.
QTEST_MAIN(AccountSettingsTest)
#include "tst_account_settings.moc"
