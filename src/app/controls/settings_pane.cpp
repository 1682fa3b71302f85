/*
 * Hosts a page in a frameless scroll area whose single column holds the header, the replaceable
 * content and a closing stretch.
 */
#include "app/controls/settings_pane.h"

#include "app/controls/page_header.h"
#include "visual/design_tokens.h"

#include <QVBoxLayout>

namespace trelbo {

SettingsPane::SettingsPane(const QString& title, const std::optional<QString>& detail, QWidget* trailing, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Lets the page follow the viewport's width, so wrapping text reflows instead of running past
    // the edge.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No Tab stop of its own: the keyboard focus moving through the page scrolls it there.
    setFocusPolicy(Qt::NoFocus);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    m_stack = new QVBoxLayout(page);
    const int padding = int(DS::pagePadding);
    m_stack->setContentsMargins(padding, padding, padding, padding);
    m_stack->setSpacing(int(DS::sectionGap));
    m_header = new PageHeader(title, detail, trailing, page);
    m_stack->addWidget(m_header);
    // Takes up the spare height, which keeps the items above it at the top.
    m_stack->addStretch(1);
    setWidget(page);
    viewport()->setAutoFillBackground(false);
}

void SettingsPane::setContent(QWidget* content)
{
    if (m_content) {
        m_stack->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    // Index 1 lies between the header and the stretch; a null content leaves just those two.
    if (content)
        m_stack->insertWidget(1, content);
}

} // namespace trelbo
