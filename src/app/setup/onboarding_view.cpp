/*
 * Builds the guide's frame once and swaps the page inside the scroll area when the step changes.
 * Signals from the guide and the account lead to refresh(), which rebuilds the page if needed and
 * then brings the pill, indicator, texts and buttons up to date. Clicks call the guide, whose
 * signals come back to refresh() before the click handler has returned. The automatic test starts
 * either from showEvent() or from an event that refresh() posts to the view itself.
 */
#include "app/setup/onboarding_view.h"

#include "account/account_link.h"
#include "app/controls/notice.h"
#include "app/controls/page_header.h"
#include "app/controls/stacks.h"
#include "app/controls/step_indicator.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "app/setup/live_checklist.h"
#include "app/setup/native_account_view.h"
#include "app/setup/notch_hint.h"
#include "model/texts.h"
#include "store/store.h"
#include "visual/design_tokens.h"
#include "visual/wordmark.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace trelbo {

namespace {

constexpr double wordmarkHeight = 22;
// Starts the automatic test once the window has drawn (OnboardingView::refresh()).
const QEvent::Type autoTestEvent = QEvent::Type(QEvent::registerEventType());
// Used for both the page's column and the content's column, so the gaps match.
constexpr int pageSpacing = 20;

} // namespace

OnboardingView::OnboardingView(Onboarding& setup, const AppEnvironment& environment, QWidget* parent)
    : QWidget(parent),
      m_setup(setup),
      m_pill(new StatusPill(StatusPill::Kind::neutral, QString(), this)),
      m_indicator(new StepIndicator(std::nullopt, this)),
      m_scroll(new QScrollArea(this)),
      m_footer(new TextBlock(environment.staging ? texts::setupFooterStaging.toString() : texts::setupFooter.toString(),
                             DS::caption(), DS::text3(), 0, this)),
      m_notchHint(new NotchHint(setup.store(), this))
{
    setPalette(DS::palette());
    setAutoFillBackground(true);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    header->addWidget(new Wordmark(wordmarkHeight, this), 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_pill, 0, Qt::AlignVCenter);

    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width; with the horizontal bar off, content wider than that
    // could not be scrolled to.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Viewport and page paint no background, so the view's own palette colour shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    // No Tab stop of its own: the keyboard focus moving through the page scrolls it there.
    m_scroll->setFocusPolicy(Qt::NoFocus);

    auto* stack = new QVBoxLayout(this);
    const int padding = int(DS::pagePadding);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(int(DS::sectionGap));
    stack->addLayout(header);
    stack->addWidget(m_indicator, 0, Qt::AlignLeft);
    // The page takes the height left over; the footer stays at the bottom.
    stack->addWidget(m_scroll, 1);
    stack->addWidget(m_footer);

    // The sample island hangs over the top padding, outside the layout.
    m_notchHint->raise();

    // Direct connections: one refresh of the guide can run the slot several times, which is cheap
    // while the step stays the same.
    connect(&m_setup, &Onboarding::stepChanged, this, &OnboardingView::refresh);
    connect(&m_setup, &Onboarding::testedChanged, this, &OnboardingView::refresh);
    connect(&m_setup, &Onboarding::testInProgressChanged, this, &OnboardingView::refresh);
    // The guide connected its own queued slot earlier, so its step is already worked out when this
    // one runs.
    if (AccountLink* account = m_setup.store().account())
        connect(account, &AccountLink::changed, this, &OnboardingView::refresh, Qt::QueuedConnection);
    // The guide set its step before these connections existed, so the first page has to be built
    // here.
    refresh();
}

OnboardingView::~OnboardingView() = default;

std::optional<OnboardingView::Pill> OnboardingView::pillFor(const AccountLink* account)
{
    if (!account)
        return std::nullopt;
    // Phases with a pill of their own come before the signed-in check: a signed-in account that is
    // offline shows the offline label, not the signed-in one.
    switch (account->phase().kind()) {
    case AccountLink::Phase::connected: return Pill{StatusPill::Kind::live, texts::setupPillLive.toString()};
    case AccountLink::Phase::offline: return Pill{StatusPill::Kind::neutral, texts::setupPillOffline.toString()};
    case AccountLink::Phase::needsApproval:
        return Pill{StatusPill::Kind::warning, texts::setupPillNeedsApproval.toString()};
    case AccountLink::Phase::updateRequired:
        return Pill{StatusPill::Kind::warning, texts::setupPillUpdateNeeded.toString()};
    default: break;
    }
    if (account->signedIn())
        return Pill{StatusPill::Kind::neutral, texts::setupPillSignedIn.toString()};
    return std::nullopt;
}

std::optional<int> OnboardingView::indicatorStep(SetupStep step)
{
    switch (step) {
    case SetupStep::welcome: return std::nullopt;
    case SetupStep::signIn: return 0;
    case SetupStep::connect: return 1;
    case SetupStep::live: return 2;
    case SetupStep::complete: return int(StepIndicator::steps().size());
    }
    // Reached only by a value outside the enumeration.
    return std::nullopt;
}

QString OnboardingView::titleFor(SetupStep step)
{
    switch (step) {
    case SetupStep::welcome: return texts::setupWelcomeTitle.toString();
    case SetupStep::signIn: return texts::setupSignInTitle.toString();
    case SetupStep::connect: return texts::setupConnectTitle.toString();
    case SetupStep::live: return texts::setupLiveTitle.toString();
    case SetupStep::complete: return texts::setupCompleteTitle.toString();
    }
    return {};
}

std::optional<QString> OnboardingView::detailFor(SetupStep step) const
{
    switch (step) {
    case SetupStep::welcome: return texts::setupWelcomeDetail.toString();
    case SetupStep::signIn: return texts::setupSignInDetail.toString();
    case SetupStep::connect: return texts::setupConnectDetail.toString();
    case SetupStep::complete: return texts::setupCompleteDetail.toString();
    // The live step's text depends on the test, so it is put together below the switch.
    case SetupStep::live: break;
    }
    if (!m_setup.tested())
        return texts::setupLiveDetail.toString();
    const AccountLink* account = m_setup.store().account();
    const std::optional<QString> store = account ? account->knownStoreName() : std::nullopt;
    // With no known store name `from` is empty, and so its place in the tested text is filled with
    // nothing.
    const QString from = store ? texts::setupLiveFromStore.toString().arg(*store) : QString();
    return texts::setupLiveTestedDetail.toString().arg(from);
}

// For example "live|true". The tested flag is left out, so a test that completes does not change
// the key and call for another one.
QString OnboardingView::autoTestKey() const
{
    QString key = idOf(m_setup.step()).toString();
    key += u'|';
    key += m_setup.connected() ? QStringLiteral("true") : QStringLiteral("false");
    return key;
}

// Sets the part pointers of this step only; rebuildPage() has cleared the others. The widgets
// belong to `content`, and through it to the page, so they go when the page goes.
QWidget* OnboardingView::makeContent(SetupStep step, QWidget* page)
{
    auto* content = new QWidget(page);
    QVBoxLayout* stack = column(content, pageSpacing);
    switch (step) {
    case SetupStep::welcome: {
        m_getStarted = new TrelboButton(texts::setupGetStarted.toString(), TrelboButton::Kind::next, content);
        // begin() moves the step on at once, so this button's page is replaced while its click is
        // still being handled.
        connect(m_getStarted, &TrelboButton::clicked, &m_setup, &Onboarding::begin);
        stack->addWidget(m_getStarted, 0, Qt::AlignLeft);
        stack->addWidget(new TextBlock(texts::setupWelcomeNote.toString(), DS::caption(), DS::text3(), 0, content));
        break;
    }
    case SetupStep::signIn:
    case SetupStep::connect:
        // Without an account the page has its header only, and m_accountView stays null.
        if (AccountLink* account = m_setup.store().account()) {
            m_accountView = new NativeAccountView(*account, content);
            stack->addWidget(m_accountView);
        }
        break;
    case SetupStep::live: {
        // All three parts are always created here; refresh() then shows or hides the notice and
        // enables the button by the connection.
        m_checklist = new LiveChecklist(m_setup, content);
        m_reconnecting = new Notice(Notice::Kind::info, texts::setupReconnecting.toString(), std::nullopt, true, content);
        m_startListening = new TrelboButton(texts::setupStartListening.toString(), TrelboButton::Kind::next, content);
        // Goes through startListening() rather than straight to finish(), because the guide may
        // refuse and must then stay open.
        connect(m_startListening, &TrelboButton::clicked, this, &OnboardingView::startListening);
        stack->addWidget(m_checklist);
        stack->addWidget(m_reconnecting);
        stack->addWidget(m_startListening, 0, Qt::AlignLeft);
        break;
    }
    case SetupStep::complete: {
        stack->addWidget(new Notice(Notice::Kind::success, texts::setupReadyTitle.toString(),
                                    texts::setupReadyDetail.toString(), false, content));
        m_done = new TrelboButton(texts::setupDone.toString(), TrelboButton::Kind::primary, content);
        connect(m_done, &TrelboButton::clicked, this, &OnboardingView::finished);
        stack->addWidget(m_done, 0, Qt::AlignLeft);
        break;
    }
    }
    return content;
}

void OnboardingView::rebuildPage(SetupStep step)
{
    // The old page may hold the button whose click led here: it goes on a later turn.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        // takeWidget() hands ownership back, so the old page has to be deleted here.
        old->deleteLater();
    }
    // Cleared before the new page is built: these would otherwise point into the page about to be
    // deleted, and refresh() takes a non-null pointer as a part of the current page.
    m_getStarted = nullptr;
    m_accountView = nullptr;
    m_checklist = nullptr;
    m_reconnecting = nullptr;
    m_startListening = nullptr;
    m_done = nullptr;

    // Has no parent until setWidget() below takes ownership.
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    QVBoxLayout* stack = column(page, pageSpacing);
    m_header = new PageHeader(titleFor(step), detailFor(step), nullptr, page);
    stack->addWidget(m_header);
    stack->addWidget(makeContent(step, page));
    stack->addStretch(1);
    // The layout must be in place before this call, as QScrollArea requires.
    m_scroll->setWidget(page);
    m_shownStep = step;
}

void OnboardingView::refresh()
{
    const SetupStep step = m_setup.step();
    // m_shownStep starts empty, so the first call always builds a page and m_header is set before
    // its use below.
    if (m_shownStep != step)
        rebuildPage(step);

    const std::optional<Pill> pill = pillFor(m_setup.store().account());
    if (pill) {
        m_pill->setKind(pill->kind);
        m_pill->setLabel(pill->label);
    }
    // With no pill to show, the old kind and label stay on the hidden widget.
    m_pill->setVisible(pill.has_value());
    m_indicator->setCurrent(indicatorStep(step));
    m_notchHint->setVisible(step == SetupStep::welcome);
    // Also needed without a rebuild: on the live step the text changes once the test was seen.
    m_header->setDetail(detailFor(step));

    const bool live = m_setup.connected();
    if (m_reconnecting)
        m_reconnecting->setVisible(!live);
    if (m_startListening)
        m_startListening->setEnabled(live);
    if (m_checklist)
        m_checklist->refresh();

    // Last: the test it may start changes the guide, which comes back here. It starts once the
    // window has drawn what changed: the alert's first work (its sound, its first frames) would
    // otherwise keep the old page on the screen while the alert already plays.
    const QString key = autoTestKey();
    if (key != m_autoTestKey) {
        // Stored before posting, and also while hidden. A refresh that follows with the same key
        // posts nothing more, and a change missed while hidden is made up for by showEvent().
        m_autoTestKey = key;
        if (isVisible())
            QCoreApplication::postEvent(this, new QEvent(autoTestEvent), Qt::LowEventPriority);
    }
}

bool OnboardingView::event(QEvent* event)
{
    // Posted after the window's own drawing request, at its priority: it comes after the drawing.
    if (event->type() == autoTestEvent) {
        // Asked again because the view may have been hidden since the event was posted. autoTest()
        // likewise checks the step and the connection anew.
        if (isVisible())
            m_setup.autoTest();
        return true;
    }
    return QWidget::event(event);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Stored before the test starts: the signals it sends run refresh() at once, which then finds
    // the key unchanged and posts no second test.
    m_autoTestKey = autoTestKey();
    m_setup.autoTest();
}

void OnboardingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Placed by hand because no layout holds it: in a view 500 wide, the 210-wide hint starts at
    // 145, against the top edge.
    m_notchHint->move((width() - m_notchHint->width()) / 2, 0);
}

void OnboardingView::startListening()
{
    m_setup.finish();
    // finish() updates the step before it returns, so this tells whether it was accepted. By then
    // the page has been rebuilt and m_startListening is null.
    if (m_setup.step() == SetupStep::complete)
        finished();
}

void OnboardingView::finished()
{
    // Calling an empty std::function would throw, and none is set by default.
    if (m_onFinish)
        m_onFinish();
}

} // namespace trelbo
