/*
 * Opens the real setup window over the test rig and checks its pages, texts, buttons, saved file
 * and painted pixels. A Guide is made with a first account state and then shown; after that the
 * tests move the account, click, or advance the clock, and read the view again. The window and its
 * view survive closing, so references taken early stay good and position is kept. The automatic
 * test alert is the timing-sensitive part: the view asks for it when shown and again once it has
 * drawn a new connection, so those checks wait on the event loop.
 */
#include "app/controls/heading_label.h"
#include "app/controls/notice.h"
#include "app/controls/page_header.h"
#include "app/controls/spinner.h"
#include "app/controls/step_indicator.h"
#include "app/controls/text_block.h"
#include "app/controls/trelbo_button.h"
#include "app/setup/live_checklist.h"
#include "app/setup/native_account_view.h"
#include "app/setup/notch_hint.h"
#include "app/setup/onboarding_view.h"
#include "app/setup/onboarding_window.h"
#include "model/texts.h"
#include "setup_rig.h"
#include "support/file_checks.h"
#include "support/image_probe.h"
#include "support/paint_warnings.h"
#include "support/widget_image.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <optional>
#include <utility>

using namespace trelbo;
using namespace trelbo::setuptest;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

// Both types are used as test data columns. The macros must stand outside any namespace.
Q_DECLARE_METATYPE(trelbo::setuptest::AccountState)
Q_DECLARE_METATYPE(trelbo::StatusPill::Kind)

namespace {

const QString key = u"key-1"_s;

void click(TrelboButton* button)
{
    // On null this leaves the helper before the button is used. It does not end the calling test,
    // which goes on but is marked as failed.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The guide's rig with its window, shown once the account's state is in.
struct Guide {
    // Declared before the window, so it is destroyed after it: the window works on the guide that
    // this rig holds.
    SetupRig rig;
    // A default AppEnvironment stands for production, as the footer test relies on.
    OnboardingWindow window{AppEnvironment{}};

    // Must come before show(), which uses the guide made here. The guide is a counting one, so
    // that calls to the automatic test can be told from tests that really play.
    CountingOnboarding& make(const AccountState& state)
    {
        rig.make(state);
        return *rig.setup;
    }
    OnboardingView& show()
    {
        window.show(*rig.setup);
        return *window.view();
    }
    // Needs an earlier show(), since it follows the view's pointer without a check.
    OnboardingView& view() const { return *window.view(); }
    // Counts requests, not alerts. A request made offline is counted although nothing plays.
    int autoTests() const { return rig.setup->autoTests; }
};

// White at 0.1 over black is 255 × 0.1, about 26 in each channel. The range 20 to 32 leaves room
// for blending, and equal channels rule out coloured pixels.
bool isOutline(QRgb pixel)
{
    // DS::line() (white at 0.1) over the black fill.
    return qRed(pixel) >= 20 && qRed(pixel) <= 32 && qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
}

// Exact, unlike the outline's check: the fill has nothing to blend with. Alpha is not looked at.
bool isBlack(QRgb pixel)
{
    return qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

} // namespace

class OnboardingWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before every test and data row, so the check on painting warnings is
    // set up afresh each time.
    void init() { test::failOnPaintingWarnings(); }

    void initTestCase()
    {
        // Runs once, before the first window exists, so that texts are laid out with the
        // registered fonts from the start.
        FontKit::registerFonts();
    }

    void aSecondShowBringsBackTheSameWindow()
    {
        Guide guide;
        guide.make(signedOut());
        OnboardingView& view = guide.show();
        QWidget& window = *guide.window.window();
        QVERIFY(window.isWindow());
        QCOMPARE(window.size(), QSize(540, 600));
        QCOMPARE(view.size(), QSize(540, 600));
        QCOMPARE(window.windowTitle(), u"Set up Trelbo"_s);
        QVERIFY(view.isVisible());

        // An offset from wherever the window was placed, so a second show that placed it afresh
        // would give another position.
        window.move(window.pos() + QPoint(37, -21));
        const QPoint moved = window.pos();
        guide.window.close();
        QVERIFY(!view.isVisible());
        guide.show();
        // Compares addresses, not contents: showing again must reuse the same view and window
        // instead of building new ones.
        QCOMPARE(guide.window.view(), &view);
        QCOMPARE(guide.window.window(), &window);
        QVERIFY(view.isVisible());
        QCOMPARE(window.pos(), moved);

        // The window's own close button only hides it too.
        QVERIFY(window.close());
        // The view is still there after the window was closed from outside, so closing did not
        // delete it.
        QCOMPARE(guide.window.view(), &view);
    }

    // The indicator is one less than the step's raw value: sign-in is 0 and complete is 3, while
    // welcome would be -1 and has none. Where the pill is empty, the kind in the row is a filler
    // that is not compared.
    void headerAndPageFollowTheAccount_data()
    {
        QTest::addColumn<AccountState>("state");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("pill"); // empty: no pill
        QTest::addColumn<StatusPill::Kind>("kind");
        QTest::addColumn<int>("indicator"); // −1: none

        using K = StatusPill::Kind;
        AccountState approving = signedOut();
        approving.phase = Phase::browserApproval;
        AccountState revoked = signedInNoStore();
        // Signed in without a store, so the step is connect as in the row before. The phase
        // changes the pill alone.
        revoked.phase = Phase::needsApproval;

        QTest::newRow("first start") << signedOut() << false << u"↑ Your sales live up here now."_s << QString()
                                     << K::neutral << -1;
        QTest::newRow("approving") << approving << false << u"Sign in to Trelbo"_s << QString() << K::neutral << 0;
        QTest::newRow("signed in") << signedInNoStore() << false << u"Connect your store"_s << u"Signed in"_s
                                   << K::neutral << 1;
        QTest::newRow("store access revoked") << revoked << false << u"Connect your store"_s << u"Needs approval"_s
                                              << K::warning << 1;
        QTest::newRow("connected") << paired(Phase::connected, key) << false << u"You’re live. ↑"_s << u"Live"_s
                                   << K::live << 2;
        // Losing the connection changes the pill and leaves the title and the step as they were
        // when live.
        QTest::newRow("offline") << paired(Phase::offline, key) << false << u"You’re live. ↑"_s << u"Offline"_s
                                 << K::neutral << 2;
        QTest::newRow("update required") << paired(Phase::updateRequired, key) << false << u"You’re live. ↑"_s
                                         << u"Update needed"_s << K::warning << 2;
        QTest::newRow("finished") << paired(Phase::connected, key) << true << u"You’re all set"_s << u"Live"_s
                                  << K::live << 3;
    }

    void headerAndPageFollowTheAccount()
    {
        QFETCH(AccountState, state);
        QFETCH(bool, finished);
        QFETCH(QString, title);
        QFETCH(QString, pill);
        QFETCH(StatusPill::Kind, kind);
        QFETCH(int, indicator);

        // The guide is met on the welcome page, then the account moves on while it is open.
        Guide guide;
        // Saved before the guide is made. It has no effect while signed out, and counts once the
        // account brings the matching key.
        if (finished)
            guide.rig.defaults.set(Onboarding::finishedKey.toString(), key);
        guide.make(signedOut());
        OnboardingView& view = guide.show();
        // The page is changed while the window is open, so this covers moving from one page to
        // another and not just building the first.
        guide.rig.change(state);

        QCOMPARE(view.header()->title()->text(), title);
        QCOMPARE(view.header()->title()->textFormat(), Qt::PlainText);
        QCOMPARE(view.pill()->isVisible(), !pill.isEmpty());
        if (!pill.isEmpty()) {
            QCOMPARE(view.pill()->label(), pill);
            QCOMPARE(view.pill()->kind(), kind);
        }
        // The table's -1 becomes nullopt, which is how the indicator says that it marks no step.
        QCOMPARE(view.stepIndicator()->current(), indicator < 0 ? std::nullopt : std::optional(indicator));
        QCOMPARE(view.notchHint()->isVisible(), indicator < 0);
        const SetupStep step = guide.rig.setup->step();
        // A page's parts exist while that page is up: off these two steps the pointer is null, not
        // a hidden widget. Code that uses it must check the step first.
        QCOMPARE(view.accountView() != nullptr, step == SetupStep::signIn || step == SetupStep::connect);
        QCOMPARE(view.checklist() != nullptr, step == SetupStep::live);
    }

    void welcomeStartsTheGuideInTheDefaults()
    {
        Guide guide;
        guide.make(signedOut());
        OnboardingView& view = guide.show();
        QCOMPARE(guide.rig.setup->step(), SetupStep::welcome);
        // No file, or a file without the value, both mean that the guide was not started.
        QVERIFY(!entryExists(guide.rig.defaults.filePath()) || !guide.rig.defaults.object(Onboarding::startedKey));

        click(view.getStartedButton());
        QCOMPARE(guide.rig.setup->step(), SetupStep::signIn);
        QCOMPARE(view.header()->title()->text(), u"Sign in to Trelbo"_s);
        // Reads the file itself and spells the name out, so a renamed key fails here even if the
        // defaults class agrees with itself.
        const QJsonObject file = QJsonDocument::fromJson(bytesOf(guide.rig.defaults.filePath())).object();
        QCOMPARE(file.value(u"setupStarted"_s), QJsonValue(true));
        // 0600 lets the owner read and write the file and nobody else.
        QCOMPARE(fileMode(guide.rig.defaults.filePath()), mode_t(0600));
    }

    void theLiveTestWaitsForTheConnection()
    {
        Guide guide;
        guide.make(paired(Phase::offline, key));
        OnboardingView& view = guide.show();
        QCOMPARE(guide.autoTests(), 1); // the show's, which finds no connection
        QVERIFY(view.reconnectingNotice()->isVisible());
        // Playing and finishing both need the connection, so both buttons are off while the page
        // itself stays up.
        QVERIFY(!view.startListeningButton()->isEnabled());
        QVERIFY(!view.checklist()->playButton()->isEnabled());
        QVERIFY(!guide.rig.setup->testInProgress());
        QCOMPARE(guide.rig.plays(), 0);

        // Unrelated account changes keep the key: no further call.
        guide.rig.change(paired(Phase::offline, key));
        QCOMPARE(guide.autoTests(), 1);

        // Once the guide has drawn the connection.
        guide.rig.change(paired(Phase::connected, key));
        // The call comes after the page is painted, so the test runs the event loop until it
        // arrives instead of looking once.
        QTRY_COMPARE(guide.autoTests(), 2);
        QVERIFY(guide.rig.setup->testInProgress());
        // Two automatic calls but one alert: the first call was made offline and played nothing.
        QCOMPARE(guide.rig.plays(), 1);
        QVERIFY(!view.reconnectingNotice()->isVisible());
        QVERIFY(view.startListeningButton()->isEnabled());
        LiveChecklist& checklist = *view.checklist();
        QVERIFY(checklist.spinner()->isVisible());
        QCOMPARE(checklist.label()->text(), u"Playing a test Till-bop…"_s);
        QVERIFY(!checklist.playButton()->isEnabled());

        guide.rig.advance(alertLength);
        QVERIFY(guide.rig.setup->tested());
        // When the alert ends, the same row swaps the spinner for the check mark and its button
        // becomes "Play again".
        QVERIFY(!checklist.spinner()->isVisible());
        QVERIFY(checklist.check()->isVisible());
        QCOMPARE(checklist.label()->text(), u"Test alert played"_s);
        QCOMPARE(checklist.playButton()->text(), u"Play again"_s);
        QVERIFY(checklist.playButton()->isEnabled());
        QCOMPARE(view.header()->detail()->text(),
                 u"That was a test Till-bop at your notch. Your next real order will sound the same."_s);
        // Neither the test's start nor its end makes the view ask again.
        QCOMPARE(guide.autoTests(), 2);

        // The store's name comes from the service: shown as it is.
        AccountState named = paired(Phase::connected, key);
        // The tags would vanish if the text were read as HTML, and the %1 would be replaced if the
        // finished sentence went through arg() again.
        named.storeName = u"<b>Corner</b> %1 Shop"_s;
        guide.rig.change(named);
        QCOMPARE(view.header()->detail()->text(),
                 u"That was a test Till-bop at your notch. Your next real order from <b>Corner</b> %1 Shop will sound the same."_s);
    }

    // The guide is drawn as the connection stands before its automatic test plays: by the time
    // the test alert is on the island, the window has shown the live pill and "Start listening"
    // on. (The alert's own first work held the old page on the screen.)
    void theGuideIsDrawnLiveBeforeItsTestPlays()
    {
        Guide guide;
        guide.make(paired(Phase::offline, key));
        OnboardingView& view = guide.show();
        // A window that is not exposed gets no paint events, and the filter below depends on them.
        QVERIFY(QTest::qWaitForWindowExposed(guide.window.window()));
        // What each part last drew.
        struct Drawn final : QObject {
            // What was on screen at the last paint, which can lag behind what the widgets hold
            // now. That lag is the thing being tested.
            QString pill;
            bool startListening = false;
            OnboardingView* view = nullptr;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                // A filter sees the event just before the widget handles it, so the value noted is
                // the one about to be drawn. Returning false lets the painting go ahead.
                if (event->type() == QEvent::Paint) {
                    if (watched == view->pill())
                        pill = view->pill()->label();
                    if (watched == view->startListeningButton())
                        startListening = view->startListeningButton()->isEnabled();
                }
                return false;
            }
        } drawn;
        drawn.view = &view;
        view.pill()->installEventFilter(&drawn);
        view.startListeningButton()->installEventFilter(&drawn);
        // Forces a paint, so the test starts from a known "Offline" and cannot pass on an empty
        // record.
        view.pill()->update();
        QTRY_COMPARE(drawn.pill, u"Offline"_s);

        std::optional<std::pair<QString, bool>> atAlert;
        // The signal also comes when an alert ends. The check for an active alert and for an empty
        // record keeps the first alert's moment and nothing later.
        connect(&guide.rig.store, &Store::activeAlertChanged, this, [&] {
            if (guide.rig.store.activeAlert() && !atAlert)
                atAlert.emplace(drawn.pill, drawn.startListening);
        });
        guide.rig.change(paired(Phase::connected, key));
        QTRY_VERIFY(atAlert.has_value());
        // Had the alert started before the repaint, the pair would hold "Offline" and false.
        QCOMPARE(atAlert->first, u"Live"_s);
        QVERIFY(atAlert->second);
    }

    void aHiddenGuideStartsNoTest()
    {
        Guide guide;
        guide.make(paired(Phase::offline, key));
        guide.show();
        guide.window.close();
        // Taken after closing, so the checks below count what happens from here on and do not
        // depend on what the first show did.
        const int calls = guide.autoTests();

        guide.rig.change(paired(Phase::connected, key));
        // The account is connected, but a closed guide asks for nothing: a test alert would play
        // with no page to explain it.
        QCOMPARE(guide.autoTests(), calls);
        QVERIFY(!guide.rig.setup->testInProgress());
        QCOMPARE(guide.rig.plays(), 0);

        guide.show();
        // Showing makes the one request that was held back, and now that the connection is there
        // it plays.
        QCOMPARE(guide.autoTests(), calls + 1);
        QVERIFY(guide.rig.setup->testInProgress());
        QCOMPARE(guide.rig.plays(), 1);
    }

    void startListeningClosesOnlyWhenFinished()
    {
        Guide guide;
        // Already tested, so the show plays no alert of its own and the button is looked at alone.
        guide.rig.defaults.set(Onboarding::testedKey.toString(), key);
        guide.make(paired(Phase::connected, key));
        OnboardingView& view = guide.show();
        QVERIFY(view.startListeningButton()->isEnabled());

        // The connection drops; the page has not heard yet, so the button still takes the click.
        apply(guide.rig.account, paired(Phase::offline, key));
        click(view.startListeningButton());
        // The click was taken but finishing was refused, so the window closes on the step reached
        // and not on the click.
        QCOMPARE(guide.rig.setup->step(), SetupStep::live);
        QVERIFY(view.isVisible());

        guide.rig.change(paired(Phase::connected, key));
        click(view.startListeningButton());
        QCOMPARE(guide.rig.setup->step(), SetupStep::complete);
        QVERIFY(!view.isVisible());
        QVERIFY(!guide.rig.setup->shouldOpen());

        // The closing page's "Done" always closes.
        guide.show();
        QCOMPARE(view.header()->title()->text(), u"You’re all set"_s);
        // The step is already complete here, so this button has just the window to close.
        click(view.doneButton());
        QVERIFY(!view.isVisible());
    }

    void footerByEdition()
    {
        Guide production;
        production.make(signedOut());
        QCOMPARE(production.show().footer()->text(),
                 u"Your progress stays on this computer. Continue from the tray menu whenever you’re ready."_s);

        SetupRig rig;
        rig.make(signedOut());
        // The edition comes from the bundle's values. It changes the footer and leaves the window
        // title as in production.
        OnboardingWindow staging(AppEnvironment::from(BundleInfo(QJsonObject{{u"TrelboEnvironment"_s, u"staging"_s}})));
        staging.show(*rig.setup);
        QCOMPARE(staging.view()->footer()->text(),
                 u"Staging · preview mode is available from the tray menu. Your progress stays on this computer."_s);
        QCOMPARE(staging.window()->windowTitle(), u"Set up Trelbo"_s);
    }

    void notchHintHangsFromTheTop_data()
    {
        QTest::addColumn<double>("ratio");
        // At ratio 1 a device pixel is one unit wide and at ratio 2 it is half a unit, so a line
        // drawn off the pixel grid shows up in one of the two.
        QTest::newRow("ratio 1") << 1.0;
        QTest::newRow("ratio 2") << 2.0;
    }

    void notchHintHangsFromTheTop()
    {
        QFETCH(double, ratio);
        Guide guide;
        guide.make(signedOut());
        OnboardingView& view = guide.show();
        const NotchHint& hint = *view.notchHint();
        // Centred and flush with the top edge: (540 - 210) / 2 puts the left side at 165.
        QCOMPARE(hint.geometry(), QRect((540 - 210) / 2, 0, 210, 30));

        const QImage image = widgetImage(view, ratio, DS::bg());
        // As a QRectF the right edge is 375 and the bottom 30. QRect's own right() and bottom()
        // would give one less, and the points below would miss the outline.
        const QRectF box(hint.geometry());
        // One device pixel in layout units. Half of it, added or taken away, gives the middle of
        // the outermost pixel.
        const double px = 1 / ratio;
        // No outline along the top: the first row is the black fill between the sides.
        QCOMPARE(countPixels(image, QRectF(box.left() + 2, 0, box.width() - 4, px), isOutline), 0);
        // Two units at each end are left to the side outlines, so 206 remain. At ratio 1 at least
        // 205 pixels must be black, at ratio 2 at least 411 of 412.
        QVERIFY(countPixels(image, QRectF(box.left() + 2, 0, box.width() - 4, px), isBlack)
                >= int((box.width() - 4) * ratio) - 1);
        // Outline on both sides and along the bottom, the window's background beyond.
        for (const QPointF point : {QPointF(box.left() + px / 2, 15), QPointF(box.right() - px / 2, 15),
                                    QPointF(box.center().x(), box.bottom() - px / 2)})
            QVERIFY2(isOutline(pixelAt(image, point).rgba()), qPrintable(pixelAt(image, point).name()));
        // One unit outside the edge: a shadow or an outline spilling over would change this
        // colour.
        QCOMPARE(pixelAt(image, QPointF(box.left() - 1, 15)).rgb(), DS::bg().rgb());
        QCOMPARE(pixelAt(image, QPointF(box.center().x(), box.bottom() + 1)).rgb(), DS::bg().rgb());
        // The bottom corners are rounded: the corner pixel is the window's background.
        QCOMPARE(pixelAt(image, QPointF(box.left() + px / 2, box.bottom() - px / 2)).rgb(), DS::bg().rgb());
        // The sample's total is drawn in the accent colour on the right.
        const QRectF right(box.right() - 80, 4, 70, 22);
        // Strong green with little red picks the accent out from black, grey and white. One such
        // pixel is enough, as the number depends on how the digits are smoothed.
        QVERIFY(countPixels(image, right, [](QRgb p) { return qGreen(p) > 150 && qRed(p) < 120; }) > 0);

        // The other pages have no sample island.
        guide.rig.change(signedInNoStore());
        QVERIFY(!view.notchHint()->isVisible());
    }
};

// Windows, fonts and painting need the full QApplication that this main creates.
QTEST_MAIN(OnboardingWindowTest)
#include "tst_onboarding_window.moc"
