/*
 * Shows the page a browser failed to open and offers two ways on: copying its address or trying
 * the browser again. It does not listen to the account itself, so its owner must call refresh()
 * after each change. Both refresh() and copy() read the refused page from the account, and the
 * widget is visible only while there is one.
 */
#include "app/setup/browser_refusal.h"

#include "account/account_link.h"
#include "app/controls/notice.h"
#include "app/controls/stacks.h"
#include "app/controls/trelbo_button.h"
#include "model/texts.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace trelbo {

BrowserRefusal::BrowserRefusal(AccountLink& account, QWidget* parent)
    : QWidget(parent),
      m_account(&account),
      m_notice(new Notice(Notice::Kind::error, QString(), std::nullopt, false, this)),
      m_link(new QLabel(this)),
      m_copy(new TrelboButton(texts::accountCopyLink.toString(), TrelboButton::Kind::secondary)),
      m_retry(new TrelboButton(texts::accountTryAgain.toString(), TrelboButton::Kind::secondary))
{
    m_link->setTextFormat(Qt::PlainText);
    m_link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_link->setWordWrap(true);
    m_link->setFont(mono(11, QFont::Normal).font());
    QPalette colors = m_link->palette();
    colors.setColor(QPalette::WindowText, DS::text2());
    m_link->setPalette(colors);

    auto* actions = new QWidget(this);
    QHBoxLayout* actionRow = row(actions, 8);
    // Both buttons were made without a parent; adding them to this layout gives them one.
    actionRow->addWidget(m_copy);
    actionRow->addWidget(m_retry);
    actionRow->addStretch(1);

    QVBoxLayout* stack = column(this, 10);
    stack->addWidget(m_notice);
    stack->addWidget(m_link);
    stack->addWidget(actions);

    connect(m_copy, &TrelboButton::clicked, this, &BrowserRefusal::copy);
    connect(m_retry, &TrelboButton::clicked, this, [this] {
        if (m_account)
            m_account->reopenBrowser();
    });
    refresh();
}

void BrowserRefusal::refresh()
{
    const std::optional<QUrl> page = m_account ? m_account->refusedPage() : std::nullopt;
    setVisible(page.has_value());
    if (!page)
        return;
    // There is a page only if m_account was alive above, so the pointer needs no second check.
    m_notice->setTitle(m_account->message());
    m_link->setText(page->toString(QUrl::FullyEncoded));
}

void BrowserRefusal::copy()
{
    if (!m_account)
        return;
    // The page is read again at the click: the refusal may have ended since it was shown, and then
    // nothing is copied and no waiting starts.
    if (const std::optional<QUrl> page = m_account->refusedPage()) {
        QGuiApplication::clipboard()->setText(page->toString(QUrl::FullyEncoded));
        m_account->awaitApproval();
    }
}

} // namespace trelbo
