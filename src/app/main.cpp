#include "app/shell/app_delegate.h"
#include "app/shell/launch_request.h"
#include "app/shell/single_instance.h"
#include "model/money.h"
#include "model/product_identity.h"
#include "model/texts.h"
#include "platform/bundle_info.h"
#include "platform/desktop/launch_activation.h"
#include "platform/desktop/platform_choice.h"
#include "platform/launch_arguments.h"
#include "visual/design_tokens.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QStyleFactory>
#include <QTextStream>

namespace {

// How much of an ignored argument its line shows.
constexpr qsizetype ignoredArgumentShown = 40;

} // namespace

int main(int argc, char* argv[])
{
    // Captured before the application object exists: Qt removes its own options from argv, and
    // takes the launcher's startup id from the environment for its first window.
    trelbo::LaunchArguments::capture(argc, argv);
    const QString token = trelbo::takeLaunchToken();
    // The island needs X11, through XWayland in a Wayland session; Qt reads the platform when the
    // application object is made.
    if (const auto platform = trelbo::choosePlatform(QProcessEnvironment::systemEnvironment(),
                                                     trelbo::LaunchArguments::current()))
        qputenv("QT_QPA_PLATFORM", platform->toUtf8());

    QApplication app(argc, argv);
    const trelbo::BundleInfo& info = trelbo::BundleInfo::main();
    const QString identifier = info.string(u"CFBundleIdentifier").value_or(QString());
    // The edition's display name titles the tray item and the program on the accessibility bus,
    // and is the class of its windows (the desktop entry's StartupWMClass); the identifier names
    // the desktop entry.
    QApplication::setApplicationName(trelbo::AppEnvironment::current().name());
    QApplication::setApplicationVersion(info.string(u"CFBundleShortVersionString").value_or(QString()));
    QApplication::setDesktopFileName(identifier);
    // Closing the last window (settings, setup) leaves the tray and the island running.
    QApplication::setQuitOnLastWindowClosed(false);

    // An argument too long for the hand-over is left out of the launch whether a copy runs or not,
    // and said so.
    const QString name = QApplication::applicationName();
    QStringList ignored;
    const QStringList arguments = trelbo::LaunchRequest::withinLimit(trelbo::LaunchArguments::current().mid(1), &ignored);
    for (const QString& argument : ignored) {
        QTextStream(stderr) << trelbo::texts::launchArgumentIgnored.arg(name, trelbo::grouped(trelbo::maxLaunchArgumentBytes),
                                                                        argument.left(ignoredArgumentShown))
                            << '\n';
    }

    // One copy per edition: a later one hands its arguments to the running copy and leaves before
    // it touches any file, keyring item or window.
    trelbo::SingleInstance instance(identifier);
    switch (instance.claim(arguments, token)) {
    case trelbo::SingleInstance::Outcome::handedOver:
        return 0;
    case trelbo::SingleInstance::Outcome::refused:
        QTextStream(stderr) << trelbo::texts::instanceRefused.arg(name, instance.error()) << '\n';
        return 1;
    case trelbo::SingleInstance::Outcome::failed:
        QTextStream(stderr) << trelbo::texts::instanceNoAnswer.arg(name, instance.error()) << '\n';
        return 1;
    case trelbo::SingleInstance::Outcome::primary:
    case trelbo::SingleInstance::Outcome::alone:
        break;
    }

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(trelbo::DS::palette());

    trelbo::ShellEnvironment environment;
    environment.arguments = QStringList{trelbo::LaunchArguments::current().value(0)} + arguments;
    trelbo::AppDelegate delegate(std::move(environment));
    QObject::connect(&instance, &trelbo::SingleInstance::handedOver, &delegate, &trelbo::AppDelegate::handOver);
    delegate.start();
    return QApplication::exec();
}
