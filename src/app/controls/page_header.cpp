/*
 * Composes a page heading from a row holding the title and an optional trailing widget, stacked
 * above the detail text. The constructor builds the layout once; afterwards the setters change
 * only the labels' text and whether the detail shows.
 */
#include "app/controls/page_header.h"

#include "app/controls/heading_label.h"
#include "app/controls/text_block.h"
#include "visual/design_tokens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace trelbo {

namespace {

constexpr double titleTracking = -0.3;
constexpr double detailLineSpacing = 3;

// Takes every trait but the tracking from the shared title token, so a change of family, weight or
// size there carries over.
FontSpec titleFont()
{
    const FontSpec title = DS::title();
    return FontSpec(title.family(), title.weight(), title.size(), title.tabular(), titleTracking);
}

} // namespace

PageHeader::PageHeader(const QString& title, const std::optional<QString>& detail, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      m_title(new HeadingLabel(title, titleFont(), DS::text(), this)),
      m_detail(new TextBlock(detail.value_or(QString()), DS::body(), DS::text2(), detailLineSpacing, this)),
      m_trailing(trailing)
{
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The title takes what the trailing widget leaves; the trailing widget keeps its size.
    row->addWidget(m_title, 1);
    if (m_trailing) {
        m_trailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Adding the row to a layout installed on this widget also makes the trailing widget this
    // header's child.
    column->addLayout(row);
    column->addWidget(m_detail);
    m_detail->setVisible(detail.has_value());
}

void PageHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}

void PageHeader::setDetail(const std::optional<QString>& detail)
{
    m_detail->setText(detail.value_or(QString()));
    // An absent detail is hidden, so the column gives it neither height nor spacing; a present but
    // empty one stays visible.
    m_detail->setVisible(detail.has_value());
}

} // namespace trelbo
