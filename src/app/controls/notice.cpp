/*
 * Lays out a message box with a leading icon or spinner, a title and an optional detail, on a
 * rounded background coloured by kind. The constructor builds the children and then runs the same
 * setters that callers use, so initial and later states take one path. lookFor() supplies the
 * symbol, tint and background: setKind() passes the look to the icon, while paintEvent() looks the
 * background up again from m_kind. Title and detail are also kept as text, from which
 * refreshName() builds the accessible name.
 */
#include "app/controls/notice.h"

#include "app/controls/control_accessibility.h"
#include "app/controls/control_paint.h"
#include "app/controls/spinner.h"
#include "platform/drawing/symbols.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace trelbo {

namespace {

// Shared by the icon and the spinner, so the text does not move when one replaces the other.
constexpr int slot = 16;
constexpr double symbolSize = 14;
constexpr double radius = 12;

QLabel* textLabel(const FontSpec& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font.font());
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    return label;
}

} // namespace

// The kind's symbol in its tint, centred in the slot.
class Notice::Icon final : public QWidget {
public:
    explicit Icon(QWidget* parent) : QWidget(parent) { setFixedSize(slot, slot); }

    void setLook(const Look& look)
    {
        m_look = look;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, m_look.symbol, symbolSize, QFont::Medium, QRectF(rect()), m_look.tint);
    }

private:
    Look m_look;
};

Notice::Look Notice::lookFor(Kind kind)
{
    switch (kind) {
    case Kind::info: return {u"info.circle", DS::text2(), DS::surface2()};
    case Kind::success: return {u"checkmark.circle", DS::green(), faded(DS::green(), 0.12)};
    case Kind::warning: return {u"exclamationmark.triangle", DS::amber(), faded(DS::amber(), 0.12)};
    case Kind::error: return {u"xmark.circle", DS::red(), faded(DS::red(), 0.12)};
    }
    // The switch handles every kind; this return covers a value outside the enum and gives the
    // function a result on every path.
    return lookFor(Kind::info);
}

Notice::Notice(Kind kind, const QString& title, const std::optional<QString>& detail, bool inProgress, QWidget* parent)
    : QWidget(parent),
      m_kind(kind),
      m_inProgress(inProgress),
      m_icon(new Icon(this)),
      m_spinner(new Spinner(slot, this)),
      m_title(textLabel(DS::label(), DS::text(), this)),
      m_detail(textLabel(inter(13, InterWeight::regular), DS::text2(), this))
{
    installControlsAccessibility();
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);
    // Icon and spinner both sit in the row, but setInProgress() shows one at a time and a hidden
    // widget takes no space in the layout.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_spinner, 0, Qt::AlignTop);
    row->addLayout(texts, 1);

    // Must come after the children are created, since the setters use them. Until setKind() runs,
    // the icon has only a default look.
    setKind(kind);
    setTitle(title);
    setDetail(detail);
    setInProgress(inProgress);
}

void Notice::setKind(Kind kind)
{
    m_kind = kind;
    m_icon->setLook(lookFor(kind));
    // The icon repaints itself in setLook(); this repaints the background, which depends on
    // m_kind.
    update();
}

void Notice::setTitle(const QString& title)
{
    m_titleText = title;
    m_title->setText(title);
    refreshName();
}

void Notice::setDetail(const std::optional<QString>& detail)
{
    m_detailText = detail;
    m_detail->setText(detail.value_or(QString()));
    // Without a detail the label is hidden, so the layout drops its line and the spacing above it.
    m_detail->setVisible(detail.has_value());
    refreshName();
}

void Notice::setInProgress(bool inProgress)
{
    m_inProgress = inProgress;
    m_icon->setVisible(!inProgress);
    m_spinner->setVisible(inProgress);
}

QRect Notice::iconSlot() const
{
    // The cast gives both branches a common pointer type. Both widgets are direct children, so the
    // geometry is in the notice's own coordinates.
    return (m_inProgress ? static_cast<QWidget*>(m_spinner) : m_icon)->geometry();
}

void Notice::refreshName()
{
    // A title "Saved" with detail "Two files" reads as "Saved, Two files"; without a detail the
    // name is the title alone.
    setAccessibleName(m_detailText ? m_titleText + QStringLiteral(", ") + *m_detailText : m_titleText);
}

void Notice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), radius), lookFor(m_kind).background);
}

} // namespace trelbo
