#pragma once

#include "app/controls/update_dialogs.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;

namespace trelbo {

class Spinner;
class TextBlock;
class TrelboButton;

// The update check's small dark window: the prompt's title and detail as plain text, a spinner
// while checking, and the prompt's buttons ("Cancel"; "Later" and "Show in folder"; "OK").
class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget* parent = nullptr);

    void present(const UpdatePrompt& prompt, std::function<void()> cancel);
    const UpdatePrompt& prompt() const { return m_prompt; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cancelCheck();

    UpdatePrompt m_prompt;
    std::function<void()> m_cancel;
    Spinner* m_spinner;
    QLabel* m_title;
    TextBlock* m_detail;
    TrelboButton* m_cancelButton;
    TrelboButton* m_later;
    TrelboButton* m_showInFolder;
    TrelboButton* m_ok;
};

// The update check's prompts in an UpdateWindow, made at the first prompt.
class WindowUpdateDialogs final : public UpdateDialogs {
public:
    WindowUpdateDialogs() = default;
    ~WindowUpdateDialogs() override;

    void show(const UpdatePrompt& prompt, std::function<void()> cancel) override;
    void close() override;

private:
    QPointer<UpdateWindow> m_window;
};

} // namespace trelbo
