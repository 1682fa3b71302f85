#pragma once

#include "app/shell/app_delegate.h"
#include "app/shell/island_panel_port.h"
#include "island/island_ownership.h"
#include "store/store_rig.h"
#include "support/process_fixtures.h"

#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

// The application shell on a real store (hand-driven account, manual time) with its surroundings
// faked: the panel, the screens, the tray, sleep notices and presses elsewhere, a pointer the
// test moves, and other editions looked for in a /proc tree of the test's own. On an X server the
// panel, screens, presses and pointer can be the real ones.
namespace trelbo::shelltest {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

inline QString rect(const QRectF& r)
{
    return r.isEmpty() ? u"()"_s : u"(%1 %2 %3 %4)"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Records what is done to it in `log`, a list the test may share with the fake account's calls.
class FakePanel final : public PanelPort {
    Q_OBJECT
public:
    explicit FakePanel(QStringList& log) : m_log(log) {}

    bool supported() const override { return isSupported; }
    void build(Store&, HitArea& area, std::function<void()> openSettings, std::function<void()> hitChange) override
    {
        hit = &area;
        onOpenSettings = std::move(openSettings);
        onHitChange = std::move(hitChange);
        m_log.append(u"build"_s);
    }
    void place(const IslandPlacement& placement) override
    {
        currentFrame = placement.window();
        m_log.append(u"place "_s + rect(placement.frame));
    }
    void show() override
    {
        visible = true;
        m_log.append(u"show"_s);
    }
    void hide() override
    {
        visible = false;
        m_log.append(u"hide"_s);
    }
    bool isVisible() const override { return visible; }
    QRect frame() const override { return currentFrame; }
    void setInputRect(const QRectF& r) override { m_log.append(u"input "_s + rect(r)); }

    // The island writes its clickable rectangle.
    void writeHit(const QRectF& r)
    {
        hit->rect = r;
        onHitChange();
    }
    void movePointer() { Q_EMIT pointerMoved(); }
    void rightPress(QPoint at) { Q_EMIT contextMenuRequested(at); }

    bool isSupported = true;
    bool visible = false;
    QRect currentFrame;
    HitArea* hit = nullptr;
    std::function<void()> onOpenSettings;
    std::function<void()> onHitChange;

private:
    QStringList& m_log;
};

class FakeScreens final : public ScreenWatcher {
    Q_OBJECT
public:
    QList<IslandDisplay> displays() const override { return list; }
    void set(const QList<IslandDisplay>& displays)
    {
        list = displays;
        Q_EMIT changed();
    }
    QList<IslandDisplay> list;
};

class FakeTray final : public TrayPort {
public:
    void install(const QString& toolTip, QMenu* menu) override
    {
        installed = true;
        tip = toolTip;
        this->menu = menu;
    }
    bool installed = false;
    QString tip;
    QMenu* menu = nullptr;
};

class FakeSleep final : public SleepWatcher {
    Q_OBJECT
};

class FakePresses final : public PressMonitor {
    Q_OBJECT
public:
    void setActive(bool on) override { active = on; }
    void watchFreePointer() override { watching = true; }
    void press(int button) { Q_EMIT pressed(button); }
    void freePointer()
    {
        watching = false;
        Q_EMIT pointerFree();
    }
    bool active = false;
    bool watching = false;
};

// A 1920 × 1080 display whose top panel is 25 high: the pill's panel is (600, 33, 720, 760).
inline IslandDisplay display(const QString& id = u"A1"_s, QRectF frame = QRectF(0, 0, 1920, 1080))
{
    IslandDisplay d;
    d.id = id;
    d.name = u"Display "_s + id;
    d.frame = frame;
    d.visibleFrame = frame.adjusted(0, 25, 0, 0);
    d.isPrimary = true;
    return d;
}

// The collapsed pill's clickable rectangle in canvas points, and a point on it on screen.
inline const QRectF pillHit(280, 0, 160, 36);
inline const QPointF onPill(900, 45);
inline const QPointF offPill(900, 300);

inline BundleInfo bundle(bool staging = false)
{
    QJsonObject keys{{u"CFBundleIdentifier"_s, staging ? u"dev.trelbo.mac.staging"_s : u"dev.trelbo.mac"_s}};
    if (staging)
        keys.insert(u"TrelboEnvironment"_s, u"staging"_s);
    return BundleInfo(keys);
}

struct RigOptions {
    QStringList arguments{u"Trelbo"_s};
    bool staging = false;
    bool panelSupported = true;
    storetest::Rig::Kind store = storetest::Rig::Kind::withAccount;
    std::optional<QDBusConnection> bus;       // where other editions own their names
    std::optional<qint64> selfPid;            // none: this process (never counted as another edition)
    std::unique_ptr<SleepWatcher> sleepWatcher; // none: a fake
    // The island panel, the screens, presses elsewhere and the pointer are the real ones (an X
    // server); the tray and sleep notices stay fake.
    bool onX11 = false;
};

struct Rig {
    storetest::Rig base;
    Store& store = *base.store;
    FakeAccount& account = base.account;
    test::ProcTree proc;
    QPointF pointer = offPill;
    int pointerReads = 0;
    // The panel's and the account's doings, in order.
    QStringList& log = account.calls;
    QPointer<FakePanel> panel;
    FakeScreens* screens = nullptr;
    FakeTray* tray = nullptr;
    FakeSleep* sleep = nullptr;
    FakePresses* presses = nullptr;
    PanelPort* port = nullptr; // the panel, fake or real
    std::unique_ptr<AppDelegate> app;

    using Options = RigOptions;

    explicit Rig(Options options = Options()) : base(options.store)
    {
        ShellEnvironment environment;
        environment.info = bundle(options.staging);
        environment.arguments = options.arguments;
        environment.defaults = &base.defaults;
        environment.scheduler = &base.scheduler;
        environment.store = &store;
        if (options.onX11) {
            auto realPanel = std::make_unique<IslandPanelPort>();
            port = realPanel.get();
            environment.panel = std::move(realPanel);
        } else {
            auto fakePanel = std::make_unique<FakePanel>(log);
            fakePanel->isSupported = options.panelSupported;
            panel = fakePanel.get();
            port = panel;
            environment.panel = std::move(fakePanel);
            auto fakeScreens = std::make_unique<FakeScreens>();
            fakeScreens->list = {display()};
            screens = fakeScreens.get();
            environment.screens = std::move(fakeScreens);
        }
        auto fakeTray = std::make_unique<FakeTray>();
        tray = fakeTray.get();
        environment.tray = std::move(fakeTray);
        if (options.sleepWatcher) {
            environment.sleep = std::move(options.sleepWatcher);
        } else {
            auto fakeSleep = std::make_unique<FakeSleep>();
            sleep = fakeSleep.get();
            environment.sleep = std::move(fakeSleep);
        }
        if (!options.onX11) {
            auto fakePresses = std::make_unique<FakePresses>();
            presses = fakePresses.get();
            environment.presses = std::move(fakePresses);
            environment.pointer = [this] {
                ++pointerReads;
                return PointerPlace{pointer};
            };
        }
        environment.editions.procRoot = proc.path();
        environment.editions.bus = options.bus;
        if (options.selfPid)
            environment.editions.selfPid = *options.selfPid;
        environment.editions.scheduler = &base.scheduler;
        app = std::make_unique<AppDelegate>(std::move(environment));
    }

    // Starts the program, lets the island report its pill and delivers what was posted.
    void start()
    {
        app->start();
        if (panel && panel->hit != nullptr)
            panel->writeHit(pillHit);
        turn();
    }

    static void turn() { storetest::turn(); }
    void advance(std::chrono::milliseconds ms) { base.scheduler.advance(ms); }

    void moveTo(QPointF at)
    {
        pointer = at;
        panel->movePointer();
    }

    // Another edition's process of this user appears in the /proc tree.
    void otherEditionRuns() { proc.add(test::unusedPid, "TrelboStaging\n"); }

    // The account as paired and finished with setup, so the settings window is the control window.
    void completeSetup()
    {
        account.setSignedIn(true);
        account.setHasPairedStore(true);
        account.setSetupKey(u"key-1"_s);
        account.setPhase(AccountLink::Phase::connected);
        base.defaults.set(u"setupFinishedScope"_s, u"key-1"_s);
        account.announce();
        turn();
    }
};

} // namespace trelbo::shelltest
