#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace trelbo {

class AccountLink;
class Notice;
class TrelboButton;

// What the sign-in and pairing groups show while the browser could not open the open request's
// page: the account's sentence as an error, the page's address (plain, selectable) to open in a
// browser elsewhere, "Copy link", which copies it and waits for the approval again, and "Try
// again", which asks the browser once more. Hidden otherwise. It only reads the account and calls
// it; shown by the setup guide and the settings' store section alike.
class BrowserRefusal : public QWidget {
    Q_OBJECT
public:
    explicit BrowserRefusal(AccountLink& account, QWidget* parent = nullptr);

    Notice* notice() const { return m_notice; }
    QLabel* link() const { return m_link; }
    TrelboButton* copyButton() const { return m_copy; }
    TrelboButton* retryButton() const { return m_retry; }

    // Shows the account's refusal, or hides.
    void refresh();

private:
    void copy();

    QPointer<AccountLink> m_account;
    Notice* m_notice;
    QLabel* m_link;
    TrelboButton* m_copy;
    TrelboButton* m_retry;
};

} // namespace trelbo
