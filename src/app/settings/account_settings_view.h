#pragma once

#include "account/account_link.h"
#include "app/controls/settings_pane.h"
#include "app/controls/status_pill.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace trelbo {

class BrowserRefusal;
class Notice;
class TextBlock;
class TrelboButton;

// The Account & store section: the account's status pill, the paired store with its buttons, the
// signed-in account with sign-out and deletion, and the notices for the states that need the user
// (a browser that could not open the sign-in or connect page among them, with the page's link).
// Everything is read anew from the account on every change (on the next turn, so the phase and
// its message are read together); the pane keeps no copy, and is disabled as a whole while the
// account is busy.
//
// Operations that take time start as detached tasks on the next turn, so a click returns at once;
// "Switch store…", "Connect a store…" and "Sign in again…" first call the setup action. Deleting
// the account asks first, in a window-modal box; "Delete account" starts the deletion once. The
// box closes when the pane goes (the settings window rebuilds its content), so it never stays
// open with nothing behind its buttons.
class AccountSettingsView : public SettingsPane {
    Q_OBJECT
public:
    // Makes the box that "Delete account…" configures and opens; by default a QMessageBox.
    using ConfirmFactory = std::function<QMessageBox*(QWidget* parent)>;

    struct Pill {
        StatusPill::Kind kind;
        QString label;
        bool operator==(const Pill&) const = default;
    };
    // The pill for a phase; none for the phases without one.
    static std::optional<Pill> pillFor(const AccountLink::Phase& phase);

    AccountSettingsView(AccountLink& account, std::function<void()> onSetup, std::function<void()> onUpdate,
                        QWidget* parent = nullptr);
    ~AccountSettingsView() override;

    void setConfirmFactory(ConfirmFactory factory) { m_confirmFactory = std::move(factory); }
    // The confirmation is open.
    bool deleting() const { return m_confirmation != nullptr; }
    QMessageBox* confirmation() const { return m_confirmation; }

    // ---- Parts, for tests and the sheet ----
    StatusPill* pill() const { return m_pill; }
    Notice* storeNotice() const { return m_storeNotice; }
    BrowserRefusal* refusal() const { return m_refusal; }
    TextBlock* storeLine() const { return m_storeLine; }
    TrelboButton* updateButton() const { return m_update; }
    QWidget* storeButtons() const { return m_storeButtons; }
    TrelboButton* adminButton() const { return m_admin; }
    TrelboButton* storeButton() const { return m_store; }
    QWidget* accountSection() const { return m_accountSection; }
    TextBlock* emailLine() const { return m_email; }
    TrelboButton* signInAgainButton() const { return m_signInAgain; }
    TrelboButton* signOutButton() const { return m_signOut; }
    TrelboButton* deleteButton() const { return m_delete; }
    Notice* appleNotice() const { return m_appleNotice; }
    TrelboButton* reviewAppleButton() const { return m_reviewApple; }

private:
    QWidget* makeStoreSection(QWidget* parent);
    QWidget* makeAccountSection(QWidget* parent);
    void refresh();
    void storeAction();
    void signInAgain();
    void signOut();
    void confirmDeletion();

    QPointer<AccountLink> m_account;
    std::function<void()> m_onSetup;
    std::function<void()> m_onUpdate;
    ConfirmFactory m_confirmFactory;
    QPointer<QMessageBox> m_confirmation;

    StatusPill* m_pill;
    Notice* m_storeNotice = nullptr;
    BrowserRefusal* m_refusal = nullptr;
    TextBlock* m_storeLine = nullptr;
    TrelboButton* m_update = nullptr;
    QWidget* m_storeButtons = nullptr;
    TrelboButton* m_admin = nullptr;
    TrelboButton* m_store = nullptr;
    QWidget* m_accountSection = nullptr;
    TextBlock* m_email = nullptr;
    TrelboButton* m_signInAgain = nullptr;
    TrelboButton* m_signOut = nullptr;
    TrelboButton* m_delete = nullptr;
    QWidget* m_apple = nullptr;
    Notice* m_appleNotice = nullptr;
    TrelboButton* m_reviewApple = nullptr;
};

} // namespace trelbo
