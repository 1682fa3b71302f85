/*
 * Builds the settings pane for an account link and its store, and turns clicks into account
 * operations. The constructor makes the lasting widgets once; after that refresh() alone sets
 * their texts, kinds and visibility from the AccountLink. Click slots run the other way: they call
 * the account or one of the two callbacks and leave the display to the next AccountLink::changed.
 * m_account is a QPointer, so slots test it before use. The only state of the pane's own is the
 * open deletion box in m_confirmation.
 */
#include "app/settings/account_settings_view.h"

#include "app/controls/notice.h"
#include "app/controls/page_header.h"
#include "app/controls/section_title.h"
#include "app/controls/settings_divider.h"
#include "app/controls/stacks.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "app/setup/browser_refusal.h"
#include "build_settings.h"
#include "model/texts.h"
#include "platform/async.h"
#include "visual/design_tokens.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace trelbo {

namespace {

using Phase = AccountLink::Phase;

// Starts empty; refresh() supplies the words for both lines made here, the store line and the
// email.
TextBlock* bodyText(QWidget* parent)
{
    return new TextBlock(QString(), DS::body(), DS::text2(), 0, parent);
}

} // namespace

// Depends on the phase alone, so it can be called without a pane. An empty result makes refresh()
// hide the pill.
std::optional<AccountSettingsView::Pill> AccountSettingsView::pillFor(const AccountLink::Phase& phase)
{
    switch (phase.kind()) {
    case Phase::connected: return Pill{StatusPill::Kind::live, texts::setupPillLive.toString()};
    case Phase::offline: return Pill{StatusPill::Kind::neutral, texts::accountPillOffline.toString()};
    case Phase::needsApproval: return Pill{StatusPill::Kind::warning, texts::setupPillNeedsApproval.toString()};
    case Phase::updateRequired: return Pill{StatusPill::Kind::warning, texts::setupPillUpdateNeeded.toString()};
    default: break;
    }
    return std::nullopt;
}

// The base class is initialized before the members, so the pill is created in its argument list
// and fetched back from the header for m_pill. The static_cast is right only while the header's
// trailing widget is that same StatusPill.
AccountSettingsView::AccountSettingsView(AccountLink& account, std::function<void()> onSetup,
                                         std::function<void()> onUpdate, QWidget* parent)
    : SettingsPane(texts::settingsAccount.toString(), std::nullopt,
                   new StatusPill(StatusPill::Kind::neutral, QString()), parent),
      m_account(&account),
      m_onSetup(std::move(onSetup)),
      m_onUpdate(std::move(onUpdate)),
      m_confirmFactory([](QWidget* parent) { return new QMessageBox(parent); }),
      m_pill(static_cast<StatusPill*>(header()->trailing()))
{
    auto* content = new QWidget;
    QVBoxLayout* stack = column(content, int(DS::sectionGap));
    stack->addWidget(makeStoreSection(content));
    stack->addWidget(makeAccountSection(content));

    m_apple = new QWidget(content);
    m_appleNotice = new Notice(Notice::Kind::warning, texts::accountAppleTitle.toString(),
                               texts::accountAppleDetail.toString(), false, m_apple);
    m_reviewApple = new TrelboButton(texts::accountReviewApple.toString(), TrelboButton::Kind::secondary, m_apple);
    QVBoxLayout* apple = column(m_apple, 12);
    apple->addWidget(m_appleNotice);
    apple->addWidget(m_reviewApple, 0, Qt::AlignLeft);
    stack->addWidget(m_apple);
    setContent(content);

    connect(m_reviewApple, &TrelboButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(appleAccountURL.toString(), QUrl::StrictMode)); });
    // Queued: the phase and the message are read together, once the change is whole.
    connect(&account, &AccountLink::changed, this, &AccountSettingsView::refresh, Qt::QueuedConnection);
    // The queued connection reports later changes only, so the first state is read directly. This
    // has to come last: refresh() uses the widgets without null checks.
    refresh();
}

// Needs m_account, which the initializer list has set, because BrowserRefusal takes the account by
// reference. What is visible is left to refresh().
QWidget* AccountSettingsView::makeStoreSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    m_storeNotice = new Notice(Notice::Kind::info, QString(), std::nullopt, false, section);
    m_refusal = new BrowserRefusal(*m_account, section);
    m_storeLine = bodyText(section);
    m_update = new TrelboButton(texts::accountUpdate.toString(), TrelboButton::Kind::primary, section);
    // One container for both buttons lets refresh() hide them together and show the update button,
    // which sits outside it, in their place.
    m_storeButtons = new QWidget(section);
    m_admin = new TrelboButton(texts::accountOpenStoreAdmin.toString(), TrelboButton::Kind::secondary, m_storeButtons);
    m_store = new TrelboButton(texts::accountSetUp.toString(), TrelboButton::Kind::primary, m_storeButtons);
    QHBoxLayout* buttons = row(m_storeButtons, 8);
    buttons->addWidget(m_admin);
    buttons->addWidget(m_store);
    buttons->addStretch(1);

    QVBoxLayout* stack = column(section, 12);
    stack->addWidget(new SectionTitle(texts::accountStoreTitle.toString(), section));
    stack->addWidget(m_storeNotice);
    stack->addWidget(m_refusal);
    stack->addWidget(m_storeLine);
    stack->addWidget(m_update, 0, Qt::AlignLeft);
    stack->addWidget(m_storeButtons);

    connect(m_update, &TrelboButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a callback the click does nothing.
        if (m_onUpdate)
            m_onUpdate();
    });
    connect(m_admin, &TrelboButton::clicked, this, [this] {
        if (m_account)
            m_account->openStoreAdmin();
    });
    connect(m_store, &TrelboButton::clicked, this, &AccountSettingsView::storeAction);
    return section;
}

QWidget* AccountSettingsView::makeAccountSection(QWidget* parent)
{
    m_accountSection = new QWidget(parent);
    auto* block = new QWidget(m_accountSection);
    m_email = bodyText(block);
    auto* buttons = new QWidget(block);
    m_signInAgain = new TrelboButton(texts::accountSignInAgain.toString(), TrelboButton::Kind::secondary, buttons);
    m_signOut = new TrelboButton(texts::accountSignOut.toString(), TrelboButton::Kind::secondary, buttons);
    m_delete = new TrelboButton(texts::accountDelete.toString(), TrelboButton::Kind::destructive, buttons);
    QHBoxLayout* buttonRow = row(buttons, 8);
    buttonRow->addWidget(m_signInAgain);
    buttonRow->addWidget(m_signOut);
    buttonRow->addWidget(m_delete);
    buttonRow->addStretch(1);

    QVBoxLayout* stack = column(block, 12);
    stack->addWidget(new SectionTitle(texts::accountSectionTitle.toString(), block));
    stack->addWidget(m_email);
    stack->addWidget(buttons);
    stack->addWidget(new TextBlock(texts::accountSignOutNote.toString(), DS::caption(), DS::text3(), 0, block));

    // The divider goes with the section.
    QVBoxLayout* outer = column(m_accountSection, int(DS::sectionGap));
    outer->addWidget(new SettingsDivider(m_accountSection));
    outer->addWidget(block);

    connect(m_signInAgain, &TrelboButton::clicked, this, &AccountSettingsView::signInAgain);
    connect(m_signOut, &TrelboButton::clicked, this, &AccountSettingsView::signOut);
    connect(m_delete, &TrelboButton::clicked, this, &AccountSettingsView::confirmDeletion);
    return m_accountSection;
}

// Sets the whole pane in one pass and can run any number of times. When the account object is gone
// it returns early and the widgets keep their last state.
void AccountSettingsView::refresh()
{
    if (!m_account)
        return;
    const AccountLink& account = *m_account;
    const Phase phase = account.phase();
    const bool signedIn = account.signedIn();
    const bool paired = account.hasPairedStore();

    header()->setDetail(signedIn ? texts::accountPaneSignedIn.toString() : texts::accountPaneSignedOut.toString());
    const std::optional<Pill> pill = pillFor(phase);
    // Without a pill the old kind and label stay in place, unseen, since the pill is hidden below.
    if (pill) {
        m_pill->setKind(pill->kind);
        m_pill->setLabel(pill->label);
    }
    m_pill->setVisible(pill.has_value());

    // The store section: the first state that applies.
    const bool updateRequired = phase.kind() == Phase::updateRequired;
    // Only the words are chosen here. Other phases leave the previous notice's text in the widget,
    // which is then hidden.
    switch (phase.kind()) {
    case Phase::updateRequired:
        m_storeNotice->setKind(Notice::Kind::warning);
        m_storeNotice->setTitle(texts::accountUpdateTitle.toString());
        m_storeNotice->setDetail(texts::accountUpdateDetail.toString());
        break;
    case Phase::needsApproval:
        m_storeNotice->setKind(Notice::Kind::warning);
        m_storeNotice->setTitle(texts::accountApprovalTitle.toString());
        m_storeNotice->setDetail(texts::accountApprovalDetail.toString());
        break;
    case Phase::offline:
        m_storeNotice->setKind(Notice::Kind::info);
        m_storeNotice->setTitle(texts::accountOfflineTitle.toString());
        m_storeNotice->setDetail(account.message());
        break;
    default: break;
    }
    // A browser that could not open the sign-in or connect page says so, with the page's link.
    m_refusal->refresh();
    const bool refused = account.refusedPage().has_value();
    // Has to name the same phases as the switch above. A phase added only there would never show
    // its notice; one added only here would show the words of an earlier phase.
    const bool noticed = updateRequired || phase.kind() == Phase::needsApproval || phase.kind() == Phase::offline;
    // At most one of the notice and the plain line is visible, and a refused page hides both. For
    // example, offline with a refused page gives noticed = true and refused = true, so neither
    // shows.
    m_storeNotice->setVisible(noticed && !refused);
    m_storeLine->setVisible(!noticed && !refused);
    // For a paired store the line joins whatever is known: name and message with the separator
    // between them, either one alone without it, or an empty text when both are missing.
    if (!noticed) {
        QStringList parts;
        if (paired) {
            if (const std::optional<QString> name = account.knownStoreName())
                parts.append(*name);
            if (const QString message = account.message(); !message.isEmpty())
                parts.append(message);
            m_storeLine->setText(parts.join(texts::accountStoreSeparator));
        } else {
            m_storeLine->setText(signedIn ? texts::accountNoStore.toString() : texts::accountNotSignedIn.toString());
        }
    }
    m_update->setVisible(updateRequired);
    m_storeButtons->setVisible(!updateRequired);
    // Visibility and enabling are separate: a paired store keeps its admin button in view even
    // when it cannot be opened at the moment.
    m_admin->setVisible(paired);
    m_admin->setEnabled(account.canOpenStoreAdmin());
    // Signed out is tested first, so it wins even when a store is still paired: signedIn = false
    // with paired = true gives "set up", not "switch". The button turns secondary once both steps
    // are done.
    if (!signedIn) {
        m_store->setText(texts::accountSetUp.toString());
        m_store->setKind(TrelboButton::Kind::primary);
    } else if (!paired) {
        m_store->setText(texts::accountConnectStore.toString());
        m_store->setKind(TrelboButton::Kind::primary);
    } else {
        m_store->setText(texts::accountSwitchStore.toString());
        m_store->setKind(TrelboButton::Kind::secondary);
    }

    // A sign-out that still needs keychain removal keeps the section up even with signedIn =
    // false. Otherwise the button that offers the retry, relabelled below, would be out of reach.
    m_accountSection->setVisible(signedIn || account.needsKeychainRemoval());
    const std::optional<QString> email = account.email();
    m_email->setVisible(email.has_value());
    m_email->setText(email.value_or(QString()));
    m_signOut->setText(account.needsKeychainRemoval() ? texts::accountRetrySignOut.toString()
                                                      : texts::accountSignOut.toString());

    // This block lies outside the account section, so it can stay visible when that section is
    // hidden.
    m_apple->setVisible(account.needsAppleRevocation());
    // Disabling the pane disables its children too. Qt remembers a child's own disabled state, so
    // when the pane is enabled again the admin button stays disabled if it was set so above.
    setEnabled(!account.busy());
}

// One slot serves all three labels of the store button. Signed out, it runs only the setup action;
// signed in, it also begins pairing, with false for a first store and true when one is already
// paired.
void AccountSettingsView::storeAction()
{
    AccountLink* account = m_account;
    if (!account)
        return;
    // Read before the setup action, which may change what the window shows.
    const bool signedIn = account->signedIn();
    const bool chooseStore = account->hasPairedStore();
    if (m_onSetup)
        m_onSetup();
    // The task captures the account pointer and the flag but not the pane, so it does not rely on
    // the pane outliving the setup action.
    if (signedIn)
        startDetached(account, [account, chooseStore] { return account->beginPairing(chooseStore); });
}

// Unlike storeAction(), this starts a sign-in whatever signedIn() says, since it is meant for an
// account that is already signed in.
void AccountSettingsView::signInAgain()
{
    AccountLink* account = m_account;
    if (!account)
        return;
    if (m_onSetup)
        m_onSetup();
    startDetached(account, [account] { return account->beginSignIn(); });
}

// The box is parented to the window, not to this pane, so destroying the pane would not remove it.
AccountSettingsView::~AccountSettingsView()
{
    if (QMessageBox* box = m_confirmation) {
        // Disconnect before closing: close() finishes the dialog, and the finished handler must
        // not run on a pane that is being destroyed.
        disconnect(box, nullptr, this, nullptr);
        box->close();
    }
}

// Starts at once, with no question and no setup action. The retry after an unfinished keychain
// removal takes the same path.
void AccountSettingsView::signOut()
{
    if (AccountLink* account = m_account)
        startDetached(account, [account] { return account->signOut(); });
}

// Only one box exists at a time: while m_confirmation is set, further calls return. A factory that
// yields null leaves it unset, so a later click can try again.
void AccountSettingsView::confirmDeletion()
{
    if (m_confirmation || !m_account)
        return;
    QMessageBox* box = m_confirmFactory(window());
    if (!box)
        return;
    // Closing deletes the box, and the QPointer in m_confirmation then clears itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(texts::accountDeleteTitle.toString());
    box->setText(texts::accountDeleteTitle.toString());
    box->setInformativeText(texts::accountDeleteMessage.toString());
    box->setTextFormat(Qt::PlainText);
    // Qt 6.4 leaves the informative text's own label in AutoText.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton* cancel = box->addButton(texts::cancel.toString(), QMessageBox::RejectRole);
    QPushButton* remove = box->addButton(texts::accountDeleteConfirm.toString(), QMessageBox::DestructiveRole);
    // Escape and the window's close button count as Cancel, so neither can be taken for the
    // deletion.
    box->setEscapeButton(cancel);
    m_confirmation = box;
    // The account is looked up again here because the box may stay open for long and the account
    // may be gone by then. m_confirmation is cleared first, and only if it still refers to this
    // box, so deleting() is already false when the deletion starts.
    connect(box, &QDialog::finished, this, [this, box, remove] {
        const bool confirmed = box->clickedButton() == remove;
        if (m_confirmation == box)
            m_confirmation = nullptr;
        AccountLink* account = m_account;
        if (confirmed && account)
            startDetached(account, [account] { return account->deleteAccount(); });
    });
    // Returns at once; the answer arrives through the finished handler, which is why that is
    // connected beforehand.
    box->open();
}

} // namespace trelbo
