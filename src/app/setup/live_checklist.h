#pragma once

#include <QWidget>

class QLabel;

namespace trelbo {

class LoginItemView;
class Onboarding;
class Spinner;
class TrelboButton;

// The setup guide's live check, a card: the test alert's row (a spinner while the test plays, a
// green check once it was seen, its label and "Play test" or "Play again"), a hairline, then the
// compact launch-at-login row.
class LiveChecklist : public QWidget {
    Q_OBJECT
public:
    explicit LiveChecklist(Onboarding& setup, QWidget* parent = nullptr);

    Spinner* spinner() const { return m_spinner; }
    QWidget* check() const { return m_check; }
    QLabel* label() const { return m_label; }
    TrelboButton* playButton() const { return m_play; }
    LoginItemView* loginItem() const { return m_login; }

    // Re-reads the guide and the account; the guide's view calls it on every change of either.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Onboarding& m_setup;
    Spinner* m_spinner;
    QWidget* m_check;
    QLabel* m_label;
    TrelboButton* m_play;
    LoginItemView* m_login;
};

} // namespace trelbo
