// Writes every window control in each kind and state into a folder, for a look by eye.
//
// Usage: controls_sheet <output folder>   (the controls_sheet build target runs it into
// controls-sheet/). One PNG per control, kind and state, each at ratio 1 ("@1x") and 2 ("@2x"),
// drawn on the windows' background with a margin of 12 points so capsule edges show.

#include "app/controls/eyebrow.h"
#include "app/controls/launch_at_login.h"
#include "app/controls/login_item_view.h"
#include "app/controls/notice.h"
#include "app/controls/page_header.h"
#include "app/controls/section_title.h"
#include "app/controls/settings_divider.h"
#include "app/controls/settings_pane.h"
#include "app/controls/spinner.h"
#include "app/controls/status_pill.h"
#include "app/controls/step_indicator.h"
#include "app/controls/switch_toggle.h"
#include "app/controls/trelbo_button.h"
#include "app/controls/update_window.h"
#include "model/texts.h"
#include "visual/design_tokens.h"
#include "visual/fonts.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QVBoxLayout>
#include <memory>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// Builds sample widgets in fixed states and renders them off screen to PNG files. The functions
// from buttons() to updatePrompts() create controls without a parent and hand them to
// Sheet::write, which lays one control out in a temporary frame, renders it at two ratios and lets
// it die with the frame. No event loop runs, so a picture shows a control as it stands right after
// its layout. File names have to differ between calls, since an equal name overwrites the earlier
// picture.
constexpr int margin = 12;

class Sheet {
public:
    explicit Sheet(QDir folder) : m_folder(std::move(folder)) {}

    // Lays `control` out at `width` (its size hint when 0) on a framed ground and writes it.
    void write(const QString& name, QWidget* control, int width = 0)
    {
        QWidget frame;
        // show() makes Qt polish the widgets and run their layout, which the size hints below
        // depend on; this attribute keeps the frame from appearing on the desktop meanwhile.
        frame.setAttribute(Qt::WA_DontShowOnScreen);
        frame.setPalette(DS::palette());
        frame.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(margin, margin, margin, margin);
        // The frame lives on the stack and deletes its children, so `control` must come from new
        // and must not be used after write() returns. Setting the parent without flags also turns
        // a control built as a window of its own into a plain child.
        control->setParent(&frame);
        layout->addWidget(control);
        frame.show();
        const int inner = width > 0 ? width : control->sizeHint().width();
        // Wrapping text makes the height depend on the width, so the frame is asked for its height
        // at the final width. Both branches count the margins through the layout, which is why the
        // margins are added to the width but not to the height. A width of 420 asks for a frame of
        // 444 points, giving images 444 and 888 pixels wide.
        const int height = frame.hasHeightForWidth() ? frame.heightForWidth(inner + 2 * margin)
                                                     : frame.sizeHint().height();
        frame.resize(inner + 2 * margin, height);
        // A layout change still pending would wait for an event that is not delivered here, so it
        // is applied before rendering.
        layout->activate();
        for (const double ratio : {1.0, 2.0}) {
            QImage image((QSizeF(frame.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            // A new QImage holds undefined pixels; the fill gives them a value before the frame is
            // painted on top. The frame is painted anew at both ratios, so text and edges at @2x
            // are drawn in full detail, not enlarged.
            image.fill(DS::bg());
            frame.render(&image);
            const QString file = m_folder.filePath(name + (ratio == 1 ? u"@1x.png"_s : u"@2x.png"_s));
            if (!image.save(file, "PNG")) {
                QTextStream(stderr) << "controls_sheet: cannot write " << file << '\n';
                m_ok = false;
            }
        }
    }

    bool ok() const { return m_ok; }

private:
    QDir m_folder;
    // Goes false at the first failed save and stays so, while later pictures are still attempted.
    bool m_ok = true;
};

// A login-item service that stays in one status and fails when asked to.
class FixedService final : public LoginItemService {
public:
    explicit FixedService(LoginItemStatus status) : m_status(status) {}
    LoginItemStatus status() const override { return m_status; }
    // False reports a refusal. The status does not change with it, so a picture's state depends on
    // the constructor argument alone.
    bool register_() override { return false; }
    bool unregister() override { return false; }
    void openSettings() override {}

private:
    LoginItemStatus m_status;
};

// The result becomes part of a file name. The switch has no default, so compilers that check enum
// switches can point out a kind added later; until it gets a case, its name would be empty.
QString kindName(TrelboButton::Kind kind)
{
    switch (kind) {
    case TrelboButton::Kind::primary: return u"primary"_s;
    case TrelboButton::Kind::next: return u"next"_s;
    case TrelboButton::Kind::secondary: return u"secondary"_s;
    case TrelboButton::Kind::destructive: return u"destructive"_s;
    case TrelboButton::Kind::quiet: return u"quiet"_s;
    case TrelboButton::Kind::chip: return u"chip"_s;
    }
    return {};
}

void buttons(Sheet& sheet)
{
    using Kind = TrelboButton::Kind;
    for (const Kind kind : {Kind::primary, Kind::next, Kind::secondary, Kind::destructive, Kind::quiet, Kind::chip}) {
        for (const QString& state : {u"normal"_s, u"pressed"_s, u"disabled"_s}) {
            auto* button = new TrelboButton(u"Continue & save"_s, kind);
            // setDown() sets the pressed state without a mouse event and without emitting
            // pressed() or clicked().
            button->setDown(state == u"pressed");
            button->setEnabled(state != u"disabled");
            sheet.write(u"button-"_s + kindName(kind) + u'-' + state, button);
        }
    }
    sheet.write(u"button-chip-selected"_s, new TrelboButton(u"€129"_s, chip(true)));
    sheet.write(u"button-chip-unselected"_s, new TrelboButton(u"€389"_s, chip(false)));
    sheet.write(u"button-symbol"_s, new TrelboButton(Kind::secondary, u"arrow.clockwise"_s));
    auto* squeezed = new TrelboButton(u"A title longer than its room"_s, Kind::next);
    // A fixed width limits the button itself but does not alter the size hint it computes. write()
    // sizes the frame from that hint, so bare ground can remain beside the button.
    squeezed->setFixedWidth(150);
    sheet.write(u"button-squeezed"_s, squeezed);
}

void labels(Sheet& sheet)
{
    sheet.write(u"eyebrow"_s, new Eyebrow(u"Preview"_s));
    sheet.write(u"section-title"_s, new SectionTitle(u"Sound on this computer"_s));
    // The width is given here and for the headers, so the picture does not depend on the control's
    // own preferred width. For the headers it also decides where the text wraps.
    sheet.write(u"divider"_s, new SettingsDivider, 240);
    const std::pair<StatusPill::Kind, QString> pills[] = {
        {StatusPill::Kind::live, u"live"_s},
        {StatusPill::Kind::neutral, u"neutral"_s},
        {StatusPill::Kind::warning, u"warning"_s},
        {StatusPill::Kind::error, u"error"_s},
    };
    for (const auto& [kind, name] : pills)
        sheet.write(u"pill-"_s + name, new StatusPill(kind, u"Offline · retrying"_s));
    sheet.write(u"header-short"_s, new PageHeader(u"General"_s, u"Startup and updates. Closing this window keeps Trelbo listening."_s,
                                                  new StatusPill(StatusPill::Kind::live, u"Live"_s)),
                480);
    sheet.write(u"header-long"_s,
                new PageHeader(u"A page title long enough to wrap onto a second line"_s,
                               u"The detail wraps too, with three points between its lines, and keeps the secondary colour."_s,
                               new TrelboButton(u"Play test"_s, TrelboButton::Kind::secondary)),
                420);
    sheet.write(u"header-plain"_s, new PageHeader(u"Alerts"_s), 420);
}

void notices(Sheet& sheet)
{
    const std::pair<Notice::Kind, QString> kinds[] = {
        {Notice::Kind::info, u"info"_s},
        {Notice::Kind::success, u"success"_s},
        {Notice::Kind::warning, u"warning"_s},
        {Notice::Kind::error, u"error"_s},
    };
    for (const auto& [kind, name] : kinds) {
        sheet.write(u"notice-"_s + name, new Notice(kind, u"Store connected"_s, u"Orders arrive live."_s), 420);
        // Without a detail text and with the last argument true, the same kind is drawn a second
        // time, so four kinds give eight notices before the long one.
        sheet.write(u"notice-"_s + name + u"-progress"_s, new Notice(kind, u"Checking the connection"_s, std::nullopt, true), 420);
    }
    sheet.write(u"notice-long"_s,
                new Notice(Notice::Kind::warning, u"<b>Trelbo Staging</b> is using the notch"_s,
                           u"Quit the other edition to show this one. Its island stays hidden while both run, and "
                           u"test alerts open the preview window instead."_s),
                420);
}

void steps(Sheet& sheet)
{
    // An empty optional is a state apart from step 0, so five pictures result.
    const std::pair<std::optional<int>, QString> states[] = {
        {std::nullopt, u"none"_s}, {0, u"0"_s}, {1, u"1"_s}, {2, u"2"_s}, {3, u"3"_s},
    };
    for (const auto& [current, name] : states)
        sheet.write(u"steps-"_s + name, new StepIndicator(current));
}

void toggles(Sheet& sheet)
{
    for (const bool on : {false, true}) {
        for (const bool enabled : {true, false}) {
            auto* toggle = new SwitchToggle(u"Play order sound"_s);
            toggle->setChecked(on);
            toggle->setEnabled(enabled);
            // The name is put together from both flags: checked and enabled gives switch-on,
            // unchecked and disabled gives switch-off-disabled.
            sheet.write(u"switch-"_s + (on ? u"on"_s : u"off"_s) + (enabled ? u""_s : u"-disabled"_s), toggle);
        }
    }
    // With no event loop to advance a timer, this is a still of the spinner's first look.
    sheet.write(u"spinner"_s, new Spinner);
}

// `keep` owns the models because LoginItemView receives a reference. Holding them through
// unique_ptr keeps their addresses fixed while the vector grows, so a reference stays valid after
// later push_backs.
void loginItems(Sheet& sheet, std::vector<std::unique_ptr<LaunchAtLogin>>& keep)
{
    const std::pair<LoginItemStatus, QString> states[] = {
        {LoginItemStatus::disabled, u"disabled"_s},
        {LoginItemStatus::enabled, u"enabled"_s},
        {LoginItemStatus::needsApproval, u"approval"_s},
        {LoginItemStatus::unavailable, u"unavailable"_s},
    };
    for (const auto& [status, name] : states) {
        for (const bool compact : {false, true}) {
            keep.push_back(std::make_unique<LaunchAtLogin>(std::make_unique<FixedService>(status)));
            sheet.write(u"login-"_s + (compact ? u"compact-"_s : u"full-"_s) + name, new LoginItemView(*keep.back(), compact), 460);
        }
    }
    keep.push_back(std::make_unique<LaunchAtLogin>(std::make_unique<FixedService>(LoginItemStatus::disabled)));
    // This has to happen before write(), which renders the view at once and then deletes it; a
    // failure afterwards would not reach the picture.
    keep.back()->setEnabled(true); // fails: the message shows
    sheet.write(u"login-full-failed"_s, new LoginItemView(*keep.back()), 460);

    keep.push_back(std::make_unique<LaunchAtLogin>(std::make_unique<FixedService>(LoginItemStatus::enabled)));
    auto* pane = new SettingsPane(u"General"_s, u"Startup and updates. Closing this window keeps Trelbo listening."_s);
    pane->setContent(new LoginItemView(*keep.back()));
    // Without a fixed height the pane would be as high as its layout asks. With 360 and the width
    // of 560 below, the frame comes to 584 × 384 points including margins.
    pane->setFixedHeight(360);
    sheet.write(u"settings-pane"_s, pane, 560);
}

void updatePrompts(Sheet& sheet)
{
    using Kind = UpdatePrompt::Kind;
    const std::pair<UpdatePrompt, QString> prompts[] = {
        {{Kind::checking, texts::updateChecking.toString(), {}, {}}, u"checking"_s},
        {{Kind::upToDate, texts::updateUpToDate.toString(), texts::updateNewest.toString().arg(u"Trelbo"_s, u"1.0.0"_s), {}}, u"up-to-date"_s},
        {{Kind::available, texts::updateAvailable.toString().arg(u"Trelbo"_s, u"1.2.0"_s), texts::updateSaved.toString(), u"/tmp/Trelbo-1.2.0.tar.gz"_s}, u"available"_s},
        {{Kind::failed, texts::updateFailed.toString(), {}, {}}, u"failed"_s},
        {{Kind::unverified, texts::updateUnverified.toString(), {}, {}}, u"unverified"_s},
    };
    for (const auto& [prompt, name] : prompts) {
        auto* window = new UpdateWindow;
        window->present(prompt, [] {});
        // The window's current width is used in place of its size hint. It is read before write()
        // is entered, so before the window is reparented and resized.
        sheet.write(u"update-"_s + name, window, window->width());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Read after the application object exists, when Qt has removed options of its own such as
    // -platform. What remains must be the program name and the folder, which has to exist because
    // saving does not create it.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2 || !QDir(arguments[1]).exists()) {
        QTextStream(stderr) << "usage: controls_sheet <existing output folder>\n";
        return 2;
    }
    // Fonts need the application object, and they must be registered before the first control is
    // built, or its text would be measured in a substitute face.
    FontKit::registerFonts();
    Sheet sheet{QDir(arguments[1])};
    // Declared after `app`, so the models are destroyed before the application object.
    std::vector<std::unique_ptr<LaunchAtLogin>> logins;
    buttons(sheet);
    labels(sheet);
    notices(sheet);
    steps(sheet);
    toggles(sheet);
    loginItems(sheet, logins);
    updatePrompts(sheet);
    return sheet.ok() ? 0 : 1;
}
