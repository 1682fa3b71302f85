// Writes every page of the setup guide into a folder, for a look by eye.
//
// Usage: setup_sheet <output folder>   (the setup_sheet build target runs it into setup-sheet/).
// One PNG per page and state, each at ratio 1 ("@1x") and 2 ("@2x"): the whole 540 × 600 window
// content, on a store with a hand-driven account and manual time.

#include "app/controls/launch_at_login.h"
#include "app/controls/trelbo_button.h"
#include "app/setup/native_account_view.h"
#include "app/setup/onboarding.h"
#include "app/setup/onboarding_view.h"
#include "app/setup/onboarding_window.h"
#include "app/setup_rig.h"
#include "model/texts.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QTextStream>
#include <functional>

using namespace trelbo;
using namespace trelbo::setuptest;
using namespace Qt::StringLiterals;

namespace {

// A login item that stays off.
class OffService final : public LoginItemService {
public:
    LoginItemStatus status() const override { return LoginItemStatus::disabled; }
    // Turning the item on is refused, while turning it off succeeds because it is off already;
    // status() therefore stays true to both answers.
    bool register_() override { return false; }
    bool unregister() override { return true; }
    void openSettings() override {}
};

// Shared by the paired states and by the saved scopes of "10-complete", which have to name the
// same account and store pair.
const QString key = u"key-1"_s;

// Every page gets its own rig, guide and window, so the pages don't depend on their order. Only
// the folder and the success flag are shared.
class Sheet {
public:
    explicit Sheet(QDir folder) : m_folder(std::move(folder)) {}

    // A fresh guide in `state`, shown; `then` acts on it before the picture is taken.
    void page(const QString& name, const AccountState& state, const QString& message,
              const std::function<void(storetest::Rig&, Onboarding&, OnboardingView&)>& then = {},
              bool staging = false, const QJsonObject& entries = {})
    {
        // The order of these locals matters: they are destroyed in reverse, so the window goes
        // before the guide it shows, and the guide before the login item and the rig it was built
        // on.
        storetest::Rig rig;
        // Saved entries go in before the Onboarding is built, so it starts as it would on a later
        // run. Without entries it starts as on a first run.
        for (auto it = entries.begin(); it != entries.end(); ++it)
            rig.defaults.set(it.key(), it.value());
        LaunchAtLogin login(std::make_unique<OffService>());
        apply(rig.account, state);
        rig.account.setMessage(message);
        turn();
        Onboarding setup(*rig.store, login, rig.defaults);
        AppEnvironment environment;
        environment.staging = staging;
        OnboardingWindow window(environment);
        window.show(setup);
        // Still needed for the picture after `then`, which therefore must not close the window.
        OnboardingView& view = *window.view();
        if (then)
            then(rig, setup, view);
        turn();
        write(name, view);
    }

    bool ok() const { return m_ok; }

private:
    void write(const QString& name, QWidget& view)
    {
        for (const double ratio : {1.0, 2.0}) {
            // The image is sized in device pixels: a 540 × 600 view at ratio 2 needs 1080 × 1200.
            // The device pixel ratio set next lets render() keep painting in logical pixels, so
            // the layout is the same at both ratios.
            QImage image((QSizeF(view.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            // A new QImage holds uninitialised memory, so it is filled before render(); the
            // background also shows wherever the view paints nothing itself.
            image.fill(DS::bg());
            view.render(&image);
            const QString file = m_folder.filePath(name + (ratio == 1 ? u"@1x.png"_s : u"@2x.png"_s));
            if (!image.save(file, "PNG")) {
                QTextStream(stderr) << "setup_sheet: cannot write " << file << '\n';
                // Remembered for the exit code only; the remaining pictures are still attempted.
                m_ok = false;
            }
        }
    }

    QDir m_folder;
    bool m_ok = true;
};

} // namespace

// Exits with 2 for wrong usage, 1 when the folder or a picture could not be written, and 0
// otherwise.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: setup_sheet <output folder>\n";
        return 2;
    }
    FontKit::registerFonts();
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        QTextStream(stderr) << "setup_sheet: cannot make " << folder.path() << '\n';
        return 1;
    }
    Sheet sheet(folder);
    // The only difference between "01-welcome" and "02-sign-in": the account state and message are
    // the same, and this saved entry moves the guide past its welcome.
    const QJsonObject started{{u"setupStarted"_s, true}};

    sheet.page(u"01-welcome"_s, signedOut(), texts::accountSignedOut.toString());
    sheet.page(u"02-sign-in"_s, signedOut(), texts::accountSignedOut.toString(), {}, false, started);

    AccountState approving = signedOut();
    approving.phase = Phase::browserApproval;
    sheet.page(u"03-sign-in-approving"_s, approving, texts::accountWaitingForBrowser.toString(), {}, false, started);

    sheet.page(u"04-connect"_s, signedInNoStore(), texts::accountPairAStore.toString(), {}, false, started);

    AccountState pairing = signedInNoStore();
    // A pairing phase carries its request id, so it is made with pairingWith() and not from the
    // bare kind, which would leave the id empty.
    pairing.phase = Phase::pairingWith(u"REQ-7F3K-29QD-M8XA"_s);
    sheet.page(u"05-connect-pairing-code"_s, pairing, texts::accountApproveInStoreAdmin.toString(),
               [](storetest::Rig&, Onboarding&, OnboardingView& view) {
                   // The code is behind a toggle, so it is clicked open once the view exists.
                   view.accountView()->codeToggle()->click();
               });

    // The base of pages 06 to 08 and 10; these differ only in what happens after opening or in the
    // saved entries.
    AccountState live = paired(Phase::connected, key);
    live.storeName = u"Corner Shop"_s;
    sheet.page(u"06-live-testing"_s, live, texts::connectedLive.toString());
    sheet.page(u"07-live-before-test"_s, live, texts::connectedLive.toString(),
               [](storetest::Rig& rig, Onboarding&, OnboardingView&) {
                   // The automatic test, dropped by a pause: the row waits for "Play test".
                   rig.store->setAlertsPaused(true);
                   rig.store->setAlertsPaused(false);
               });
    // Moves the manual clock by one alert's length, so the automatic test ends without any real
    // waiting.
    sheet.page(u"08-live-after-test"_s, live, texts::connectedLive.toString(),
               [](storetest::Rig& rig, Onboarding&, OnboardingView&) { rig.scheduler.advance(alertLength); });
    sheet.page(u"09-live-offline"_s, paired(Phase::offline, key), texts::accountRetrying.toString());
    // Both scopes equal the key of the paired store, so the test and the whole guide count as done
    // for this very pair.
    sheet.page(u"10-complete"_s, live, texts::connectedLive.toString(), {}, false,
               QJsonObject{{u"setupTestedScope"_s, key}, {u"setupFinishedScope"_s, key}});
    sheet.page(u"11-welcome-staging"_s, signedOut(), texts::accountSignedOut.toString(), {}, true);
    return sheet.ok() ? 0 : 1;
}
