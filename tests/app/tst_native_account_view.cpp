/*
 * Puts a NativeAccountView over a fake account and checks which parts show, what they say and
 * which account operations a click starts. A test gives the account its state with apply(), then
 * builds the view, which reads that state at once. Later changes reach the view through the event
 * loop, so turn() has to run before they can be checked. The fake writes each operation into
 * account.calls as text, arguments included, and that list is how clicks are judged. Sign-in,
 * pairing and the sign-out retry start one turn after the click, while reopening, cancelling and
 * copying act inside it.
 */
#include "app/controls/notice.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "app/setup/browser_refusal.h"
#include "app/setup/native_account_view.h"
#include "model/texts.h"
#include "setup_rig.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

using namespace trelbo;
using namespace trelbo::setuptest;
using namespace Qt::StringLiterals;

// Lets AccountState travel as a test data column. The macro must stand outside any namespace,
// hence the full name.
Q_DECLARE_METATYPE(trelbo::setuptest::AccountState)

namespace {

using ButtonOf = TrelboButton* (NativeAccountView::*)() const;

// The view on screen (off screen), laid out, with the account's state delivered.
struct Shown {
    // The view keeps following the account, so the account must outlive it. Tests declare the
    // account first, which makes it the last to be destroyed.
    explicit Shown(FakeAccount& account) : view(account)
    {
        // Must be set before show(): the widgets then count as visible and get their layout, with
        // no window appearing on the desktop.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(476, 400);
        view.show();
    }
    NativeAccountView view;
};

// Sends a real press and release to the middle of the button, in the button's own coordinates. A
// disabled button ignores them, as it would a user's.
void click(TrelboButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Pairing starts from an account that is signed in but has no store. The code given here is the
// one the code label and the clipboard must later repeat.
AccountState pairingRequest()
{
    AccountState state = signedInNoStore();
    state.phase = Phase::pairingWith(u"REQ-7F3K-29QD"_s);
    return state;
}

} // namespace

class NativeAccountViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void approvingShowsTheNoticeAndItsButtons()
    {
        FakeAccount account;
        AccountState approving = signedOut();
        // Browser approval on top of a signed-out account is the sign-in case; the same wait with
        // a request code is pairing.
        approving.phase = Phase::browserApproval;
        apply(account, approving);
        // Built after apply(), so the first layout already shows the approval and no turn() is
        // needed before the checks.
        Shown shown(account);
        NativeAccountView& view = shown.view;

        QVERIFY(view.waitingNotice()->isVisible());
        QVERIFY(view.waitingNotice()->inProgress());
        QCOMPARE(view.waitingNotice()->detail(), account.message());
        QVERIFY(view.reopenButton()->isVisible());
        QVERIFY(view.cancelButton()->isVisible());
        // A browser sign-in has no request code.
        QVERIFY(!view.codeToggle()->isVisible());
        QVERIFY(!view.signInButton()->isVisible());
        QVERIFY(!view.messageText()->isVisible());

        // The quick actions are called at once.
        click(view.reopenButton());
        click(view.cancelButton());
        // No turn() ran between the clicks and this check, so both calls were made inside the
        // click, in click order.
        QCOMPARE(account.calls, (QStringList{u"reopenBrowser"_s, u"cancelApproval"_s}));

        // A pairing request adds the code's button, on the next turn.
        apply(account, pairingRequest());
        // The account has changed but the view has not heard yet. Without this check before
        // turn(), an immediate update would pass unnoticed.
        QVERIFY(!view.codeToggle()->isVisible());
        turn();
        QVERIFY(view.codeToggle()->isVisible());
        QCOMPARE(view.codeToggle()->text(), u"Use a pairing code"_s);
    }

    // A browser that could not open the request's page: the refusal in place of the waiting
    // notice, with the page's address to copy (copying waits for the approval again) and "Try
    // again"; for sign-in and pairing alike.
    void aRefusedPageIsOfferedToCopy_data()
    {
        QTest::addColumn<AccountState>("state");
        AccountState signIn = signedOut();
        signIn.phase = Phase::browserApproval;
        QTest::newRow("sign-in") << signIn;
        QTest::newRow("pairing") << pairingRequest();
    }

    void aRefusedPageIsOfferedToCopy()
    {
        QFETCH(AccountState, state);
        FakeAccount account;
        apply(account, state);
        // The message and the refused page are put on top of the state before the view is built,
        // so the refusal is there from the first layout.
        account.setMessage(texts::accountBrowserRefused.toString());
        const QUrl page(u"https://trelbo.example/native/sign-in?id=abc_DEF-123"_s);
        account.setRefusedPage(page);
        Shown shown(account);
        NativeAccountView& view = shown.view;
        // Puts other text on the clipboard first, so that a copy button doing nothing cannot pass
        // on a leftover from an earlier test.
        QApplication::clipboard()->setText(u"something else"_s);

        QVERIFY(view.refusal()->isVisible());
        QVERIFY(!view.waitingNotice()->isVisible());
        QVERIFY(!view.reopenButton()->isVisible());
        QVERIFY(view.cancelButton()->isVisible());
        QCOMPARE(view.refusal()->notice()->kind(), Notice::Kind::error);
        QCOMPARE(view.refusal()->notice()->title(), texts::accountBrowserRefused.toString());
        QCOMPARE(view.refusal()->link()->text(), page.toString());
        QCOMPARE(view.refusal()->link()->textFormat(), Qt::PlainText);
        // Masks out one flag: the address must be selectable with the mouse, whatever other
        // interactions the label allows.
        QVERIFY(view.refusal()->link()->textInteractionFlags() & Qt::TextSelectableByMouse);

        click(view.refusal()->copyButton());
        QCOMPARE(QApplication::clipboard()->text(), page.toString());
        click(view.refusal()->retryButton());
        // Copying does two things: it fills the clipboard and resumes the wait for approval.
        // Retrying then opens the browser again. Neither waits for a turn.
        QCOMPARE(account.calls, (QStringList{u"awaitApproval"_s, u"reopenBrowser"_s}));

        // Waiting again: the notice comes back, on the next turn.
        account.setRefusedPage(std::nullopt);
        // The page is cleared first and announced second, because the announcement is what makes
        // the view look at the account again.
        account.announce();
        turn();
        QVERIFY(!view.refusal()->isVisible());
        QVERIFY(view.waitingNotice()->isVisible());
        QVERIFY(view.reopenButton()->isVisible());
    }

    void thePairingCodeShowsAndCopiesExactly()
    {
        FakeAccount account;
        apply(account, pairingRequest());
        Shown shown(account);
        NativeAccountView& view = shown.view;
        // Longer than the code on purpose: the exact comparison after copying fails if any of this
        // text is left.
        QApplication::clipboard()->setText(u"something else, longer than the code"_s);
        QVERIFY(!view.codeLabel()->isVisible());

        click(view.codeToggle());
        // showsCode() is the user's choice and the label's visibility is its effect. They differ
        // when no request is open, as further down.
        QVERIFY(view.showsCode());
        QVERIFY(view.codeLabel()->isVisible());
        QCOMPARE(view.codeLabel()->text(), u"REQ-7F3K-29QD"_s);
        QCOMPARE(view.codeLabel()->textFormat(), Qt::PlainText);
        QVERIFY(view.codeLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(view.codeToggle()->text(), u"Hide pairing code"_s);

        click(view.copyButton());
        QCOMPARE(QApplication::clipboard()->text(), u"REQ-7F3K-29QD"_s);

        // The choice outlives the request: the next one shows its code at once.
        apply(account, signedInNoStore());
        turn();
        // With the request gone there is no code to show, so the label hides although the choice
        // to show it is kept.
        QVERIFY(!view.codeLabel()->isVisible());
        AccountState next = signedInNoStore();
        next.phase = Phase::pairingWith(u"REQ-NEXT"_s);
        apply(account, next);
        turn();
        // REQ-NEXT appears with no second click on the toggle, and it has replaced the earlier
        // REQ-7F3K-29QD.
        QVERIFY(view.codeLabel()->isVisible());
        QCOMPARE(view.codeLabel()->text(), u"REQ-NEXT"_s);
    }

    // While the keychain removal is pending, sign-in stays visible but disabled, and the sign-out
    // retry is offered beside it with the account's message. Clearing the flag undoes both after
    // one turn.
    void aPendingKeyringRemovalBlocksSignIn()
    {
        FakeAccount account;
        AccountState state = signedOut();
        state.needsKeychainRemoval = true;
        apply(account, state);
        Shown shown(account);
        NativeAccountView& view = shown.view;

        QVERIFY(view.signInButton()->isVisible());
        QVERIFY(!view.signInButton()->isEnabled());
        QVERIFY(view.retrySignOutButton()->isVisible());
        QVERIFY(view.messageText()->isVisible());
        QCOMPARE(view.messageText()->text(), account.message());
        // Assistive technologies read the message as one element, a status line that changes.
        QAccessibleInterface* message = QAccessible::queryAccessibleInterface(view.messageText());
        QCOMPARE(message->text(QAccessible::Name), account.message());
        QCOMPARE(message->childCount(), 0);
        QCOMPARE(message->role(), QAccessible::StatusBar);

        state.needsKeychainRemoval = false;
        apply(account, state);
        turn();
        QVERIFY(view.signInButton()->isEnabled());
        QVERIFY(!view.retrySignOutButton()->isVisible());
    }

    // Holds the getter as a member pointer, so one test body serves all three buttons. The row's
    // state must be one in which its button is visible and enabled.
    void eachButtonStartsItsOperationOnceOnTheNextTurn_data()
    {
        QTest::addColumn<AccountState>("state");
        QTest::addColumn<ButtonOf>("button");
        QTest::addColumn<QString>("call");

        AccountState removal = signedOut();
        removal.needsKeychainRemoval = true;
        QTest::newRow("continue in browser") << signedOut() << ButtonOf(&NativeAccountView::signInButton)
                                             << u"beginSignIn"_s;
        // The fake records the argument with the name, so this row also fixes that the button
        // passes false.
        QTest::newRow("open store admin") << signedInNoStore() << ButtonOf(&NativeAccountView::pairButton)
                                          << u"beginPairing false"_s;
        QTest::newRow("retry sign out") << removal << ButtonOf(&NativeAccountView::retrySignOutButton)
                                        << u"signOut"_s;
    }

    void eachButtonStartsItsOperationOnceOnTheNextTurn()
    {
        QFETCH(AccountState, state);
        QFETCH(ButtonOf, button);
        QFETCH(QString, call);
        FakeAccount account;
        apply(account, state);
        Shown shown(account);
        TrelboButton* target = (shown.view.*button)();
        QVERIFY(target->isVisible() && target->isEnabled());

        click(target);
        // Still empty right after the click: the operation is queued, not run inside the button's
        // own click handling.
        QVERIFY(account.calls.isEmpty());
        turn();
        QCOMPARE(account.calls, QStringList{call});
        // The second turn would expose a start that was queued twice or left to repeat.
        turn();
        QCOMPARE(account.calls, QStringList{call});
    }

    void busyDisablesTheWholeGroup()
    {
        FakeAccount account;
        AccountState state = signedInNoStore();
        apply(account, state);
        Shown shown(account);
        NativeAccountView& view = shown.view;
        QVERIFY(view.pairButton()->isVisible());

        state.busy = true;
        apply(account, state);
        turn();
        // The view itself is disabled, and Qt disables the children of a disabled widget with it,
        // so no button needs its own switch for the busy state.
        QVERIFY(!view.isEnabled());
        // canPair is false while busy; keep the button to show that no click gets through.
        account.setCanPair(true);
        account.announce();
        turn();
        QVERIFY(view.pairButton()->isVisible());
        click(view.pairButton());
        // A click that got through would start pairing a turn later, so the empty list means
        // something only after this turn.
        turn();
        QVERIFY(account.calls.isEmpty());

        state.busy = false;
        apply(account, state);
        turn();
        QVERIFY(view.isEnabled());
    }
};

// The widgets and the clipboard need a full QApplication, which this main creates. The moc include
// below is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(NativeAccountViewTest)
#include "tst_native_account_view.moc"
