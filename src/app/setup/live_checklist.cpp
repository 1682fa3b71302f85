/*
 * Draws a card with the test alert's state above the launch-at-login row. The state lives in the
 * setup object: the button starts a test there, and refresh() turns its three flags into the
 * spinner, the check, the label and the button. Nothing here listens for changes, so the owner has
 * to call refresh() when they happen.
 */
#include "app/setup/live_checklist.h"

#include "app/controls/login_item_view.h"
#include "app/controls/settings_divider.h"
#include "app/controls/spinner.h"
#include "app/controls/stacks.h"
#include "app/controls/trelbo_button.h"
#include "app/setup/onboarding.h"
#include "model/texts.h"
#include "platform/drawing/continuous_corners.h"
#include "platform/drawing/symbols.h"
#include "visual/design_tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace trelbo {

namespace {

constexpr int horizontalPadding = 16;
constexpr int rowHeight = 44;
constexpr double checkSize = 12;
constexpr double spinnerSize = 14;

// The green check of a test that was seen.
class CheckMark final : public QWidget {
public:
    explicit CheckMark(QWidget* parent) : QWidget(parent)
    {
        const QSizeF size = Symbols::size(u"checkmark", checkSize).value_or(QSizeF(checkSize, checkSize));
        // The size is at least 1 by 1 before the spare pixel is added, so even an empty symbol
        // size gives a 2 by 2 widget. The spare pixel covers what toSize() rounds away: 12.4
        // becomes 12, then 13.
        setFixedSize(size.toSize().expandedTo(QSize(1, 1)) + QSize(1, 1));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, u"checkmark", checkSize, QFont::Bold, QRectF(rect()), DS::green());
    }
};

} // namespace

LiveChecklist::LiveChecklist(Onboarding& setup, QWidget* parent)
    : QWidget(parent),
      m_setup(setup),
      m_spinner(new Spinner(spinnerSize, this)),
      m_check(new CheckMark(this)),
      m_label(new QLabel(this)),
      m_play(new TrelboButton(texts::setupPlayTest.toString(), TrelboButton::Kind::secondary, this)),
      m_login(new LoginItemView(setup.login(), true, this))
{
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(DS::label().font());
    QPalette colors = m_label->palette();
    colors.setColor(QPalette::WindowText, DS::text());
    m_label->setPalette(colors);

    auto* testRow = new QWidget(this);
    testRow->setMinimumHeight(rowHeight);
    QHBoxLayout* test = row(testRow, 10);
    test->addWidget(m_spinner, 0, Qt::AlignVCenter);
    test->addWidget(m_check, 0, Qt::AlignVCenter);
    test->addWidget(m_label, 0, Qt::AlignVCenter);
    test->addStretch(1);
    test->addWidget(m_play, 0, Qt::AlignVCenter);

    auto* loginRow = new QWidget(this);
    auto* loginLayout = new QVBoxLayout(loginRow);
    loginLayout->setContentsMargins(0, 10, 0, 10);
    loginLayout->addWidget(m_login);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    stack->setSpacing(0);
    stack->addWidget(testRow);
    stack->addWidget(new SettingsDivider(this));
    stack->addWidget(loginRow);

    // The click goes straight to the setup object, and Qt drops the connection when either end is
    // destroyed.
    connect(m_play, &TrelboButton::clicked, &m_setup, &Onboarding::testAlert);
    refresh();
}

void LiveChecklist::refresh()
{
    const bool testing = m_setup.testInProgress();
    const bool tested = m_setup.tested();
    const bool connected = m_setup.connected();

    m_spinner->setVisible(testing);
    // A running test wins over an earlier one. On a replay the spinner takes the check's place and
    // the label says the test is playing, while the button keeps its "again" text but is disabled.
    // The check returns when the test ends, if tested() still holds.
    m_check->setVisible(!testing && tested);
    m_label->setText(testing  ? texts::setupTestPlaying.toString()
                     : tested ? texts::setupTestPlayed.toString()
                              : texts::setupTestPending.toString());
    m_play->setText(tested ? texts::setupPlayAgain.toString() : texts::setupPlayTest.toString());
    m_play->setEnabled(!testing && connected);
}

void LiveChecklist::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(rect());
    painter.fillPath(continuousRoundedRect(card, DS::radiusCard), DS::surface());
    // A 1-point border inside the edge.
    painter.setPen(QPen(DS::line(), 1));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so a path 0.5 inside the edge puts the stroke between 0 and
    // 1 and nothing is clipped. The radius shrinks by the same 0.5 to keep the border's corners
    // concentric with the card's.
    painter.drawPath(continuousRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), DS::radiusCard - 0.5));
}

} // namespace trelbo
