#pragma once

#include "app/controls/status_pill.h"
#include "app/setup/onboarding.h"
#include "model/product_identity.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

namespace trelbo {

class AccountLink;
class LiveChecklist;
class NativeAccountView;
class Notice;
class NotchHint;
class PageHeader;
class StepIndicator;
class TextBlock;
class TrelboButton;

// The setup guide, drawn from the state of an Onboarding: the wordmark and a connection pill, the
// step indicator, the current step's page (title, explanation, actions) in a scroll area, and a
// footer line; on the welcome page a sample island hangs from the top edge.
//
// The page is rebuilt only when the step differs from the one shown; texts and enabled states are
// read anew on every change of the guide and (on the next turn) of the account. The automatic test
// runs at every show and whenever the step or the connected state changes while shown, so a
// hidden guide never plays a test alert by itself.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingView(Onboarding& setup, const AppEnvironment& environment = AppEnvironment::current(),
                            QWidget* parent = nullptr);
    ~OnboardingView() override;

    // Called by "Done" and a finished "Start listening"; nothing by default.
    void setOnFinish(std::function<void()> onFinish) { m_onFinish = std::move(onFinish); }

    Onboarding& setup() const { return m_setup; }

    // The pill's kind and label for the account's state; none without an account or while neither
    // signed in nor in a phase of its own.
    struct Pill {
        StatusPill::Kind kind;
        QString label;
        bool operator==(const Pill&) const = default;
    };
    static std::optional<Pill> pillFor(const AccountLink* account);
    // The step indicator's position: none on the welcome page, 3 (past the last) when complete.
    static std::optional<int> indicatorStep(SetupStep step);
    static QString titleFor(SetupStep step);

    // ---- Parts, for tests and the sheet ----
    StatusPill* pill() const { return m_pill; }
    StepIndicator* stepIndicator() const { return m_indicator; }
    PageHeader* header() const { return m_header; }
    TextBlock* footer() const { return m_footer; }
    NotchHint* notchHint() const { return m_notchHint; }
    // Of the current page; null on the other pages.
    TrelboButton* getStartedButton() const { return m_getStarted; }
    NativeAccountView* accountView() const { return m_accountView; }
    LiveChecklist* checklist() const { return m_checklist; }
    Notice* reconnectingNotice() const { return m_reconnecting; }
    TrelboButton* startListeningButton() const { return m_startListening; }
    TrelboButton* doneButton() const { return m_done; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildPage(SetupStep step);
    QWidget* makeContent(SetupStep step, QWidget* page);
    std::optional<QString> detailFor(SetupStep step) const;
    QString autoTestKey() const;
    void startListening();
    void finished();

    Onboarding& m_setup;
    std::function<void()> m_onFinish;
    StatusPill* m_pill;
    StepIndicator* m_indicator;
    QScrollArea* m_scroll;
    TextBlock* m_footer;
    NotchHint* m_notchHint;
    std::optional<SetupStep> m_shownStep;
    QString m_autoTestKey;

    PageHeader* m_header = nullptr;
    TrelboButton* m_getStarted = nullptr;
    NativeAccountView* m_accountView = nullptr;
    LiveChecklist* m_checklist = nullptr;
    Notice* m_reconnecting = nullptr;
    TrelboButton* m_startListening = nullptr;
    TrelboButton* m_done = nullptr;
};

} // namespace trelbo
