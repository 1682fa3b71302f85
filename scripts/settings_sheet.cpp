// Writes every pane of the settings window into a folder, for a look by eye.
//
// Usage: settings_sheet <output folder>   (the settings_sheet build target runs it into
// settings-sheet/). One PNG per pane and state, each at ratio 1 ("@1x") and 2 ("@2x"): the whole
// 780 × 700 window content, and for the taller panes their whole page ("-page") as it scrolls, on
// a store with a hand-driven account and manual time.

#include "app/controls/trelbo_button.h"
#include "app/settings/account_settings_view.h"
#include "app/settings/alerts_pane.h"
#include "app/settings/display_pane.h"
#include "app/settings/settings_view.h"
#include "app/settings/sound_settings_view.h"
#include "app/settings_rig.h"
#include "model/texts.h"
#include "support/widget_image.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextStream>
#include <functional>

using namespace trelbo;
using namespace trelbo::settingstest;
using namespace Qt::StringLiterals;

namespace {

using Prepare = std::function<void(SettingsRig&)>;

// Each window() call builds its own SettingsRig and drops it at the end, so no scene leaks into
// the next picture and the calls can be reordered freely. Only the folder and the success flag
// live across calls.
class Sheet {
public:
    explicit Sheet(QDir folder) : m_folder(std::move(folder)) {}

    // A fresh window at `section`; `prepare` sets the scene before the window opens, `then` after.
    void window(const QString& name, SettingsSection section, const Prepare& prepare = {},
                const Prepare& then = {}, bool staging = false, bool page = false)
    {
        // `staging` is fixed when the rig is built, which is why it is a parameter here and not
        // something `prepare` could switch on.
        SettingsRig rig(staging);
        if (prepare)
            prepare(rig);
        turn();
        // The reference is used again after `then` has run, so `then` may change the view but must
        // not close the window or replace its view.
        SettingsView& view = rig.show(section);
        if (then)
            then(rig);
        turn();
        // The window picture comes before the page picture, because the block below resizes the
        // pane's content while it still sits in this window.
        write(name, *rig.controller.window());
        if (page) {
            // A pane that is not a scroll area, or one without content, casts or resolves to null:
            // the "-page" picture is then left out silently and ok() stays as it was.
            auto* pane = qobject_cast<QScrollArea*>(view.panes()->currentWidget());
            if (QWidget* content = pane ? pane->widget() : nullptr) {
                const int width = pane->viewport()->width();
                // The content keeps the width it has on screen and takes its full height, so
                // nothing is cut off by the viewport. heightForWidth() gives -1 when the height
                // does not depend on the width; the size hint's height is used then.
                content->resize(width, content->heightForWidth(width) > 0 ? content->heightForWidth(width)
                                                                          : content->sizeHint().height());
                write(name + u"-page"_s, *content);
            }
        }
    }

    // Starts true and only ever turns false, so one failed file among many is enough to fail the
    // run.
    bool ok() const { return m_ok; }

private:
    void write(const QString& name, QWidget& widget)
    {
        // Both ratios are exact as doubles, so the comparison with 1 that picks the suffix is
        // reliable.
        for (const double ratio : {1.0, 2.0}) {
            const QImage image = test::widgetImage(widget, ratio, DS::bg());
            const QString file = m_folder.filePath(name + (ratio == 1 ? u"@1x.png"_s : u"@2x.png"_s));
            // A failed save is reported and remembered, but the loop goes on, so the other
            // pictures are still written.
            if (!image.save(file, "PNG")) {
                QTextStream(stderr) << "settings_sheet: cannot write " << file << '\n';
                m_ok = false;
            }
        }
    }

    QDir m_folder;
    bool m_ok = true;
};

AccountState named(Phase phase)
{
    AccountState state = paired(phase);
    state.storeName = u"Corner Shop"_s;
    return state;
}

// Builds the scene for an account picture. The lambda captures by value because it runs later,
// inside Sheet::window(), when the temporaries passed at the call are no longer to be relied on.
Prepare account(const AccountState& state, const QString& message, const std::function<void(FakeAccount&)>& extra = {})
{
    return [state, message, extra](SettingsRig& rig) {
        apply(rig.account, state);
        rig.account.setMessage(message);
        // The email follows the state: a signed-out account has none, so the scene can't show an
        // address without a session.
        rig.account.setEmail(state.signedIn ? std::optional(u"owner@cornershop.example"_s) : std::nullopt);
        rig.account.setCanOpenStoreAdmin(state.paired);
        // `extra` comes after the state is applied so that it can override parts of it, and before
        // announce() so that its changes are announced too. An empty std::function must not be
        // called: it would throw.
        if (extra)
            extra(rig.account);
        rig.account.announce();
    };
}

} // namespace

// Exits with 2 for wrong usage, 1 when the folder or a picture could not be written, and 0 when
// every picture was saved.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: settings_sheet <output folder>\n";
        return 2;
    }
    FontKit::registerFonts();
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath() also creates missing parents. An existing folder is used as it is, and pictures of
    // the same name in it are overwritten.
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        QTextStream(stderr) << "settings_sheet: cannot make " << folder.path() << '\n';
        return 1;
    }
    Sheet sheet(folder);
    using S = SettingsSection;

    // Alerts: the sample preview at rest, the big amount, a test playing, and the sound block's states.
    sheet.window(u"01-alerts"_s, S::alerts, {}, {}, false, true);
    // Runs as `then`, since controller.view() is wanted from a window that is already open.
    sheet.window(u"02-alerts-big-amount-test-playing"_s, S::alerts, {}, [](SettingsRig& rig) {
        rig.controller.view()->setBigPreview(true);
        rig.store.testAlert(true);
    }, false, true);
    sheet.window(u"03-alerts-sound-custom-imported"_s, S::alerts, [](SettingsRig& rig) {
        rig.preferences.setImportedSoundFilename(u"custom-1.wav"_s);
        // The label contains tags, so the picture shows whether the pane prints a file name
        // literally or reads it as rich text.
        rig.preferences.setImportedSoundLabel(u"<b>doorbell</b>.wav · 0:02"_s);
        rig.preferences.setOrderSound(OrderSound::custom);
        rig.preferences.setSoundVolume(0.57);
    }, {}, false, true);
    sheet.window(u"04-alerts-sound-off"_s, S::alerts, [](SettingsRig& rig) {
        rig.preferences.setPlayOrderSound(false);
        rig.preferences.setOrderSound(OrderSound::chime);
    }, {}, false, true);
    sheet.window(u"05-alerts-sound-previewing"_s, S::alerts, {}, [](SettingsRig& rig) { rig.sounds.preview(); },
                 false, true);
    sheet.window(u"05b-alerts-sound-failed-volume-zero"_s, S::alerts, {}, [](SettingsRig& rig) {
        // Set before preview(), so that the preview already meets the refusal.
        rig.base.log->refuse = true;
        rig.sounds.preview();
        rig.preferences.setSoundVolume(0);
    }, false, true);

    // Display: two displays; the chosen one disconnected; staging with its switch; another edition running.
    sheet.window(u"06-display"_s, S::display);
    sheet.window(u"07-display-disconnected"_s, S::display, [](SettingsRig& rig) {
        // The external display is chosen first and only then drops out of the list, which leaves a
        // selection that no listed display matches.
        rig.displays.setSelectedID(external.id);
        rig.displays.refresh({builtIn});
    });
    sheet.window(u"08-display-staging-off"_s, S::display, {}, {}, true);
    sheet.window(u"08b-display-staging-on"_s, S::display, [](SettingsRig& rig) { rig.ownership->setEnabled(true); },
                 {}, true);
    sheet.window(u"09-display-staging-conflict"_s, S::display, [](SettingsRig& rig) {
        // The process entry has to exist before refresh(), which is the call that looks at
        // ownership again.
        rig.proc.add(test::unusedPid, "Trelbo\n");
        rig.ownership->refresh();
    }, {}, true);

    // General.
    sheet.window(u"10-general"_s, S::general);
    sheet.window(u"11-general-enabled"_s, S::general, [](SettingsRig& rig) {
        rig.loginItems->current = LoginItemStatus::enabled;
        rig.login->refresh();
    });

    // Account & store, by state.
    sheet.window(u"12-account-live"_s, S::account, account(named(Phase::connected), texts::connectedLive.toString()));
    // The phase is changed through `extra`, on top of a signed-in state without a store, so no
    // store name appears in this scene.
    sheet.window(u"13-account-needs-approval"_s, S::account, account(signedInNoStore(), texts::failureDenied.toString(),
        [](FakeAccount& a) { a.setPhase(Phase::needsApproval); }));
    sheet.window(u"14-account-update-required"_s, S::account,
                 account(named(Phase::updateRequired), texts::failureUpdateRequired.toString()));
    sheet.window(u"15-account-offline"_s, S::account, account(named(Phase::offline), texts::accountRetrying.toString()));
    sheet.window(u"16-account-signed-in-no-store"_s, S::account,
                 account(signedInNoStore(), texts::accountPairAStore.toString()));
    AccountState removal = signedOut();
    removal.needsKeychainRemoval = true;
    sheet.window(u"17-account-keyring-removal"_s, S::account, account(removal, texts::accountKeyringRemoval.toString()));
    sheet.window(u"18-account-deleted-apple"_s, S::account, account(signedOut(), texts::accountDeletedAppleRevocation.toString(),
        [](FakeAccount& a) { a.setNeedsAppleRevocation(true); }));
    // Busy is a flag beside the phase: the account stays connected and keeps its live message
    // while an action runs.
    AccountState busy = named(Phase::connected);
    busy.busy = true;
    sheet.window(u"19-account-busy"_s, S::account, account(busy, texts::connectedLive.toString()));
    return sheet.ok() ? 0 : 1;
}
