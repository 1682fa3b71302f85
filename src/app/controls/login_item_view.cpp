/*
 * Shows the state of a LaunchAtLogin model and passes the user's clicks back to it. The
 * constructor builds every widget once, and refresh() then only changes visibility, text and the
 * switch position. A click calls the model, whose signals lead back to refresh(), so the widgets
 * follow the model and not the click. The model is held by reference and must outlive the clicks
 * and refreshes that use it.
 */
#include "app/controls/login_item_view.h"

#include "app/controls/launch_at_login.h"
#include "app/controls/notice.h"
#include "app/controls/section_title.h"
#include "app/controls/switch_toggle.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "model/texts.h"
#include "visual/design_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace trelbo {

namespace {

QWidget* headerLabel(bool compact, QWidget* parent)
{
    if (!compact)
        return new SectionTitle(texts::loginTitle.toString(), parent);
    auto* label = new QLabel(texts::loginCompactTitle.toString(), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DS::label().font());
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, DS::text());
    label->setPalette(colors);
    return label;
}

} // namespace

// The initializers follow the declaration order in the class: m_buttons must exist before the two
// buttons that take it as their parent.
LoginItemView::LoginItemView(LaunchAtLogin& login, bool compact, QWidget* parent)
    : QWidget(parent),
      m_login(login),
      m_compact(compact),
      m_toggle(new SwitchToggle(texts::loginTitle.toString(), this)),
      m_description(new TextBlock(QString(), DS::body(), DS::text2(), 0, this)),
      m_approval(new Notice(Notice::Kind::warning, texts::loginApproveTitle.toString(),
                            texts::loginApproveDetail.toString(), false, this)),
      m_error(new Notice(Notice::Kind::error, QString(), std::nullopt, false, this)),
      m_buttons(new QWidget(this)),
      m_openSettings(new TrelboButton(texts::loginOpenSettings.toString(), TrelboButton::Kind::secondary, m_buttons)),
      m_cancelRequest(new TrelboButton(texts::loginCancelRequest.toString(), TrelboButton::Kind::secondary, m_buttons))
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(headerLabel(compact, this), 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_toggle, 0, Qt::AlignVCenter);

    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addWidget(m_openSettings);
    buttons->addWidget(m_cancelRequest);
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addLayout(header);
    column->addWidget(m_description);
    column->addWidget(m_approval);
    column->addWidget(m_error);
    column->addWidget(m_buttons);

    // Only the user flips the switch; the model's state comes back through its signals.
    connect(m_toggle, &SwitchToggle::clicked, this, [this](bool on) { m_login.setEnabled(on); });
    connect(m_openSettings, &TrelboButton::clicked, this, [this] { m_login.openSettings(); });
    // Works for a pending request because setEnabled(false) treats needsApproval as registered and
    // unregisters.
    connect(m_cancelRequest, &TrelboButton::clicked, this, [this] { m_login.setEnabled(false); });
    // One setEnabled() emits both signals, so refresh() runs twice; the first run can still see
    // the message of the previous change.
    connect(&m_login, &LaunchAtLogin::statusChanged, this, &LoginItemView::refresh);
    connect(&m_login, &LaunchAtLogin::messageChanged, this, &LoginItemView::refresh);
    // The model signals on changes, not on connection, so the first state has to be fetched here.
    refresh();
}

void LoginItemView::refresh()
{
    const LoginItemStatus status = m_login.status();
    const std::optional<QString>& message = m_login.message();
    const bool unavailable = status == LoginItemStatus::unavailable;
    const bool approving = status == LoginItemStatus::needsApproval;
    {
        // Blocks the switch's signals while code moves it, so that setting the position is not
        // reported to listeners as a change.
        const QSignalBlocker quiet(m_toggle);
        // With needsApproval the switch shows off although a registration exists. Flipping it on
        // then registers nothing, but the status is signalled again and this line puts it back to
        // off.
        m_toggle->setChecked(status == LoginItemStatus::enabled);
    }
    m_toggle->setEnabled(!unavailable);
    m_description->setText(unavailable ? texts::loginUnavailable.toString() : texts::loginDescription.toString());
    m_description->setVisible(!m_compact || unavailable);
    m_approval->setVisible(approving);
    m_error->setTitle(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    m_cancelRequest->setVisible(approving);
    // After a failure without a pending approval the row holds just the settings button, since the
    // cancel button is hidden above.
    m_buttons->setVisible(approving || message.has_value());
}

} // namespace trelbo
