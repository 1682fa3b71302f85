/*
 * Shows a live island in an ordinary window, with a button that plays a test order. The first
 * show() builds everything around the store it is given; later calls only bring the window
 * forward. Clicks go to the store, and its change signals come back to syncTest, which sets the
 * button from the store's state alone.
 */
#include "app/shell/island_preview_window.h"

#include "app/controls/page_header.h"
#include "app/controls/trelbo_button.h"
#include "app/controls/window_fit.h"
#include "island/island_host.h"
#include "model/texts.h"
#include "platform/desktop/damage_report.h"
#include "store/store.h"
#include "visual/design_tokens.h"

#include <QVBoxLayout>
#include <QWidget>

namespace trelbo {

IslandPreviewWindow::IslandPreviewWindow(AppEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(environment)
{
}

IslandPreviewWindow::~IslandPreviewWindow() = default;

void IslandPreviewWindow::show(Store& store)
{
    // The store argument matters only while there is no window; afterwards the connections made in
    // build keep using the first one.
    if (!m_window)
        build(store);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void IslandPreviewWindow::close()
{
    if (m_window)
        m_window->close();
}

void IslandPreviewWindow::build(Store& store)
{
    // CustomizeWindowHint drops the default decorations, leaving just those named: a title, close
    // and minimise, but no maximise.
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                      | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    m_window->setWindowTitle(texts::previewWindowTitle.arg(m_environment.name()));
    auto* window = new QWidget;
    window->setPalette(DS::palette());
    // A plain child widget does not paint its palette's background unless told to.
    window->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(window);
    const int padding = int(DS::pagePadding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(20);
    layout->addWidget(new PageHeader(texts::previewWindowHeading.toString(),
                                     texts::previewWindowDetail.arg(m_environment.name()), nullptr, window));

    // The canvas at 0.78 from its top-left corner, cut where the resting island and an arrival end.
    IslandHost::Options options;
    // At 0.78 the 562 × 380 widget has room for about 720 × 487 units of the unscaled canvas.
    options.scale = scale;
    m_island = new IslandHost(store, notch, m_hit, {}, {}, options, window);
    m_island->setFixedSize(islandSize);
    // Its compositor is told again what the island painted.
    (new DamageReport(m_island))->watch(m_island);
    layout->addWidget(m_island, 0, Qt::AlignLeft | Qt::AlignTop);

    m_test = new TrelboButton(texts::alertsTestOrder.toString(), TrelboButton::Kind::primary, window);
    // The store is held by reference here and in the connections below, so it must outlive the
    // button.
    connect(m_test, &TrelboButton::clicked, this, [this, &store] {
        store.testAlert(false);
        syncTest(store);
    });
    // With the button as context, both connections end when it is destroyed, so syncTest is not
    // called by them for a deleted button.
    connect(&store, &Store::changed, m_test, [this, &store] { syncTest(store); });
    connect(&store, &Store::activeAlertChanged, m_test, [this, &store] { syncTest(store); });
    layout->addWidget(m_test, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // No signal has arrived yet, so the first label and enabled state are set by hand.
    syncTest(store);

    holdScrolling(*m_window, window, QSize(width, height));
    fitOnScreen(*m_window, QSize(width, height));
}

// The label follows the test alert on screen; the button stays off while one is queued too.
void IslandPreviewWindow::syncTest(const Store& store)
{
    // The active alert is checked first, as there may be none to ask for its order.
    const bool playing = store.activeAlert() && store.activeAlert()->order.test;
    m_test->setText(playing ? texts::alertsPlayingTest.toString() : texts::alertsTestOrder.toString());
    m_test->setEnabled(!store.hasPendingTest());
}

} // namespace trelbo
