/*
 * Shows one of two groups, depending on whether the account is waiting for an approval in the
 * browser: the waiting group with its buttons and optional pairing code, or the idle group with a
 * message and the next step. Clicks call the account, whose change signal leads back to refresh(),
 * where visibility, texts and enabled states are decided together. Only the choice to show the
 * code is kept here. The account is held by a guarded pointer, so the view can outlive it, and
 * each handler checks it first.
 */
#include "app/setup/native_account_view.h"

#include "account/account_link.h"
#include "app/controls/notice.h"
#include "app/controls/stacks.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "app/setup/browser_refusal.h"
#include "model/texts.h"
#include "platform/async.h"
#include "platform/drawing/continuous_corners.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace trelbo {

namespace {

constexpr int codePadding = 10;

// The pairing code: plain, selectable text on a raised rounded box.
class CodeLabel final : public QLabel {
public:
    explicit CodeLabel(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setFont(mono(11, QFont::Normal).font());
        setContentsMargins(codePadding, codePadding, codePadding, codePadding);
        QPalette colors = palette();
        colors.setColor(QPalette::WindowText, DS::text());
        // Both text roles get the same colour, so the code looks the same whichever of them the
        // label draws with.
        colors.setColor(QPalette::Text, DS::text());
        setPalette(colors);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner scope ends this painter before QLabel::paintEvent() opens its own, since a
            // widget can have only one active painter at a time. The box has to be drawn first, or
            // it would cover the text.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(continuousRoundedRect(QRectF(rect()), DS::radiusControl), DS::surface2());
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

// The two groups share one column with the sign-out retry, which belongs to neither and can
// therefore appear beside both. Buttons made without a parent get theirs when they are added to
// the action row.
NativeAccountView::NativeAccountView(AccountLink& account, QWidget* parent)
    : QWidget(parent),
      m_account(&account),
      m_approving(new QWidget(this)),
      m_waiting(new Notice(Notice::Kind::info, texts::accountWaitingNotice.toString(), std::nullopt, true,
                           m_approving)),
      m_refusal(new BrowserRefusal(account, m_approving)),
      m_reopen(new TrelboButton(texts::accountOpenBrowserAgain.toString(), TrelboButton::Kind::secondary)),
      m_cancel(new TrelboButton(texts::cancel.toString(), TrelboButton::Kind::secondary)),
      m_codeToggle(new TrelboButton(texts::accountUsePairingCode.toString(), TrelboButton::Kind::quiet)),
      m_codeGroup(new QWidget(m_approving)),
      m_code(new CodeLabel(m_codeGroup)),
      m_copy(new TrelboButton(texts::accountCopyPairingCode.toString(), TrelboButton::Kind::secondary, m_codeGroup)),
      m_idle(new QWidget(this)),
      m_message(new TextBlock(QString(), DS::caption(), DS::text3(), 0, m_idle)),
      m_signIn(new TrelboButton(texts::accountContinueInBrowser.toString(), TrelboButton::Kind::next, m_idle)),
      m_pair(new TrelboButton(texts::accountOpenStoreAdmin.toString(), TrelboButton::Kind::next, m_idle)),
      m_retrySignOut(new TrelboButton(texts::accountRetrySignOut.toString(), TrelboButton::Kind::secondary, this))
{
    // While approving: the notice, its buttons, then the code on demand.
    auto* actions = new QWidget(m_approving);
    QHBoxLayout* actionRow = row(actions, 8);
    actionRow->addWidget(m_reopen);
    actionRow->addWidget(m_cancel);
    actionRow->addWidget(m_codeToggle);
    actionRow->addStretch(1);

    QVBoxLayout* codeStack = column(m_codeGroup, 10);
    codeStack->addWidget(new TextBlock(texts::accountPairingCodeHint.toString(), DS::body(), DS::text2(), 0, m_codeGroup));
    codeStack->addWidget(m_code);
    codeStack->addWidget(m_copy, 0, Qt::AlignLeft);

    QVBoxLayout* approvingStack = column(m_approving, 16);
    approvingStack->addWidget(m_waiting);
    approvingStack->addWidget(m_refusal);
    approvingStack->addWidget(actions);
    approvingStack->addWidget(m_codeGroup);

    // Otherwise: the account's message, a status line that changes often, and its next step.
    m_message->setStatusLine(true);
    QVBoxLayout* idleStack = column(m_idle, 16);
    idleStack->addWidget(m_message);
    idleStack->addWidget(m_signIn, 0, Qt::AlignLeft);
    idleStack->addWidget(m_pair, 0, Qt::AlignLeft);

    QVBoxLayout* stack = column(this, 16);
    stack->addWidget(m_approving);
    stack->addWidget(m_idle);
    stack->addWidget(m_retrySignOut, 0, Qt::AlignLeft);

    connect(m_reopen, &TrelboButton::clicked, this, [this] {
        if (m_account)
            m_account->reopenBrowser();
    });
    connect(m_cancel, &TrelboButton::clicked, this, [this] {
        if (m_account)
            m_account->cancelApproval();
    });
    connect(m_codeToggle, &TrelboButton::clicked, this, &NativeAccountView::toggleCode);
    connect(m_copy, &TrelboButton::clicked, this, &NativeAccountView::copyCode);
    connect(m_signIn, &TrelboButton::clicked, this, &NativeAccountView::signIn);
    connect(m_pair, &TrelboButton::clicked, this, &NativeAccountView::pair);
    connect(m_retrySignOut, &TrelboButton::clicked, this, &NativeAccountView::signOut);
    // Queued: the phase and the message are read together, once the change is whole.
    connect(&account, &AccountLink::changed, this, &NativeAccountView::refresh, Qt::QueuedConnection);
    // The connection above reports later changes only, so the first state is read here.
    refresh();
}

// Reads the account once and sets every part from it, so calling it again without a change does no
// harm. When the account is gone, the view keeps what it last showed.
void NativeAccountView::refresh()
{
    if (!m_account)
        return;
    const AccountLink& account = *m_account;
    const bool approving = account.isApproving();
    const std::optional<QString> code = account.pairingCode();
    const bool signedOut = account.phase().kind() == AccountLink::Phase::signedOut;

    // Disables the whole view, its buttons included, while the account is busy.
    setEnabled(!account.busy());
    m_approving->setVisible(approving);
    m_idle->setVisible(!approving);

    const bool refused = account.refusedPage().has_value();
    // The waiting notice and the refusal take turns. During a refusal "open again" is hidden as
    // well, because BrowserRefusal brings its own retry button.
    m_waiting->setVisible(!refused);
    m_waiting->setDetail(account.message());
    m_reopen->setVisible(!refused);
    // BrowserRefusal has no connection to the account, so this call is what keeps it current.
    m_refusal->refresh();
    m_codeToggle->setVisible(code.has_value());
    m_codeToggle->setText(m_showsCode ? texts::accountHidePairingCode.toString()
                                      : texts::accountUsePairingCode.toString());
    // The code needs both to exist and to be asked for; without a code its toggle is hidden too.
    m_codeGroup->setVisible(code.has_value() && m_showsCode);
    m_code->setText(code.value_or(QString()));

    m_message->setText(account.message());
    m_signIn->setVisible(signedOut);
    // While a keychain removal is outstanding, signing in stays visible but disabled, and the
    // sign-out retry at the end of this method appears as the way forward.
    m_signIn->setEnabled(!account.needsKeychainRemoval());
    m_pair->setVisible(!signedOut && account.canPair());

    m_retrySignOut->setVisible(account.needsKeychainRemoval());
}

void NativeAccountView::toggleCode()
{
    // The account has not changed, so no signal would follow; refresh() is called directly.
    m_showsCode = !m_showsCode;
    refresh();
}

void NativeAccountView::copyCode()
{
    if (!m_account)
        return;
    // The code is fetched at the click rather than taken from the label, so a code that has gone
    // since then leaves the clipboard as it was.
    if (const std::optional<QString> code = m_account->pairingCode())
        QGuiApplication::clipboard()->setText(*code);
}

void NativeAccountView::signIn()
{
    // The guarded pointer is read once into a plain one, and the task captures that instead of
    // this view, so it does not depend on the view staying alive. pair() and signOut() follow the
    // same pattern.
    if (AccountLink* account = m_account)
        startDetached(account, [account] { return account->beginSignIn(); });
}

void NativeAccountView::pair()
{
    if (AccountLink* account = m_account)
        startDetached(account, [account] { return account->beginPairing(false); });
}

void NativeAccountView::signOut()
{
    if (AccountLink* account = m_account)
        startDetached(account, [account] { return account->signOut(); });
}

} // namespace trelbo
