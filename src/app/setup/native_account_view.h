#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace trelbo {

class AccountLink;
class BrowserRefusal;
class Notice;
class TextBlock;
class TrelboButton;

// The sign-in and pairing group the setup guide embeds. While a browser sign-in or a pairing
// request waits: the waiting notice with the account's message, "Open browser again", "Cancel" and,
// for a pairing request, the request code on demand with a button that copies it. When the browser
// could not open the request's page: the refusal with the page's link to copy and "Try again" in
// place of the waiting notice and "Open browser again". Otherwise the
// account's message and the one next step ("Continue in browser" when signed out, "Open store
// admin" when a store can be paired). "Retry sign out" whenever removing the saved session failed.
//
// It only reads the account and calls it: the operations that take time run as detached tasks
// that start on the next turn, so a click returns at once; the outcome comes back through the
// account's state. Disabled as a whole while the account is busy.
class NativeAccountView : public QWidget {
    Q_OBJECT
public:
    explicit NativeAccountView(AccountLink& account, QWidget* parent = nullptr);

    bool showsCode() const { return m_showsCode; }

    Notice* waitingNotice() const { return m_waiting; }
    BrowserRefusal* refusal() const { return m_refusal; }
    TrelboButton* reopenButton() const { return m_reopen; }
    TrelboButton* cancelButton() const { return m_cancel; }
    TrelboButton* codeToggle() const { return m_codeToggle; }
    QLabel* codeLabel() const { return m_code; }
    TrelboButton* copyButton() const { return m_copy; }
    TextBlock* messageText() const { return m_message; }
    TrelboButton* signInButton() const { return m_signIn; }
    TrelboButton* pairButton() const { return m_pair; }
    TrelboButton* retrySignOutButton() const { return m_retrySignOut; }

private:
    void refresh();
    void toggleCode();
    void copyCode();
    void signIn();
    void pair();
    void signOut();

    QPointer<AccountLink> m_account;
    bool m_showsCode = false;

    QWidget* m_approving;
    Notice* m_waiting;
    BrowserRefusal* m_refusal;
    TrelboButton* m_reopen;
    TrelboButton* m_cancel;
    TrelboButton* m_codeToggle;
    QWidget* m_codeGroup;
    QLabel* m_code;
    TrelboButton* m_copy;
    QWidget* m_idle;
    TextBlock* m_message;
    TrelboButton* m_signIn;
    TrelboButton* m_pair;
    TrelboButton* m_retrySignOut;
};

} // namespace trelbo
