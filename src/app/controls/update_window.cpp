/*
 * Shows the update check's prompts in one reused window of fixed width. The constructor builds the
 * widgets for all kinds of prompt, and present() then fills in the texts, shows the widgets that
 * fit the prompt's kind and sets the height again. A cancel callback is held only while a checking
 * prompt is shown, and both the Cancel button and closing the window go through cancelCheck().
 * WindowUpdateDialogs creates the window on demand, passes prompts to it and deletes it at the
 * end.
 */
#include "app/controls/update_window.h"

#include "app/controls/spinner.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "model/product_identity.h"
#include "model/texts.h"
#include "visual/design_tokens.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace trelbo {

namespace {

constexpr int windowWidth = 400;
constexpr int padding = 24;

} // namespace

UpdateWindow::UpdateWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_spinner(new Spinner(16, this)),
      m_title(new QLabel(this)),
      m_detail(new TextBlock(QString(), DS::body(), DS::text2(), 3, this)),
      m_cancelButton(new TrelboButton(texts::cancel.toString(), TrelboButton::Kind::secondary, this)),
      m_later(new TrelboButton(texts::updateLater.toString(), TrelboButton::Kind::secondary, this)),
      m_showInFolder(new TrelboButton(texts::updateShowInFolder.toString(), TrelboButton::Kind::primary, this)),
      m_ok(new TrelboButton(texts::ok.toString(), TrelboButton::Kind::primary, this))
{
    setWindowTitle(AppEnvironment::current().name());
    setPalette(DS::palette());
    setAutoFillBackground(true);
    setFixedWidth(windowWidth);

    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(DS::section().font());

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(10);
    heading->addWidget(m_spinner, 0, Qt::AlignVCenter);
    heading->addWidget(m_title, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    for (TrelboButton* button : {m_cancelButton, m_later, m_showInFolder, m_ok})
        buttons->addWidget(button);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(8);
    column->addLayout(heading);
    column->addWidget(m_detail);
    column->addLayout(buttons);

    // hide() sends no close event, so the callback has to be called here explicitly.
    connect(m_cancelButton, &TrelboButton::clicked, this, [this] {
        cancelCheck();
        hide();
    });
    connect(m_later, &TrelboButton::clicked, this, &QWidget::hide);
    connect(m_ok, &TrelboButton::clicked, this, &QWidget::hide);
    connect(m_showInFolder, &TrelboButton::clicked, this, [this] {
        // Opens the folder that holds the download, not the file itself: for /tmp/a/b.zip it opens
        // /tmp/a.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_prompt.file).absolutePath()));
        hide();
    });
}

void UpdateWindow::present(const UpdatePrompt& prompt, std::function<void()> cancel)
{
    using Kind = UpdatePrompt::Kind;
    m_prompt = prompt;
    // Any other kind drops the callback, so closing a result prompt cancels nothing. A callback
    // left from the prompt before is replaced without being called.
    m_cancel = prompt.kind == Kind::checking ? std::move(cancel) : std::function<void()>();
    m_title->setText(prompt.title);
    m_detail->setText(prompt.detail);
    m_detail->setVisible(!prompt.detail.isEmpty());
    m_spinner->setVisible(prompt.kind == Kind::checking);
    m_cancelButton->setVisible(prompt.kind == Kind::checking);
    m_later->setVisible(prompt.kind == Kind::available);
    m_showInFolder->setVisible(prompt.kind == Kind::available);
    m_ok->setVisible(prompt.kind != Kind::checking && prompt.kind != Kind::available);
    // Must come after the texts and visibility are set, since hidden widgets take no room in the
    // layout. heightForWidth() gives -1 when the layout's height does not depend on its width, and
    // then the size hint serves.
    setFixedHeight(heightForWidth(windowWidth) > 0 ? heightForWidth(windowWidth) : sizeHint().height());
}

void UpdateWindow::cancelCheck()
{
    // Emptied before the call, so the callback runs at most once, and one stored by a present()
    // made from inside it is not wiped afterwards.
    if (const std::function<void()> cancel = std::exchange(m_cancel, {}))
        cancel();
}

void UpdateWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window while it checks is the same as its "Cancel".
    cancelCheck();
    QWidget::closeEvent(event);
}

WindowUpdateDialogs::~WindowUpdateDialogs()
{
    // The window has no parent to delete it. The QPointer is null if it is already gone, and
    // deleting null does nothing.
    delete m_window;
}

void WindowUpdateDialogs::show(const UpdatePrompt& prompt, std::function<void()> cancel)
{
    if (!m_window)
        m_window = new UpdateWindow;
    m_window->present(prompt, std::move(cancel));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void WindowUpdateDialogs::close()
{
    // Hidden rather than closed, so closeEvent() does not run and the cancel callback is not
    // called.
    if (m_window)
        m_window->hide();
}

} // namespace trelbo
