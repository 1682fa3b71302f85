/*
 * Shows a window of static help texts. The first show() builds it and later calls bring the same
 * window forward, so its texts and fonts are fixed from then on.
 */
#include "app/shell/help_window.h"

#include "app/controls/window_fit.h"
#include "model/texts.h"
#include "visual/fonts.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace trelbo {

namespace {

QLabel* text(QStringView content, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(content.toString(), parent);
    // Without this QLabel would guess the format and could read a text as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

HelpWindow::HelpWindow(AppEnvironment environment, QObject* parent) : QObject(parent), m_environment(environment) {}

// Defined here, where QWidget is a complete type, as unique_ptr needs that to delete the window.
HelpWindow::~HelpWindow() = default;

void HelpWindow::show()
{
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(texts::helpWindowTitle.arg(m_environment.name()));
        auto* window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(28, 28, 28, 28);
        layout->setSpacing(20);
        const QFont body = inter(14, InterWeight::regular).font();
        layout->addWidget(text(texts::helpHeadline, inter(23, InterWeight::semibold).font(), window));
        layout->addWidget(text(texts::helpConnect, body, window));
        layout->addWidget(text(texts::helpSettings, body, window));
        layout->addWidget(text(texts::helpReconnect, body, window));
        // Takes up the spare height, so the texts stay together at the top.
        layout->addStretch(1);
        holdScrolling(*m_window, window, QSize(width, height));
        fitOnScreen(*m_window, QSize(width, height));
    }
    m_window->show();
    // A window already open may lie behind others, where show() alone changes nothing.
    m_window->raise();
    m_window->activateWindow();
}

} // namespace trelbo
