#include "app/shell/app_delegate.h"
#include "app/shell/single_instance.h"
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
    QApplication::setApplicationName(identifier);
    QApplication::setApplicationVersion(info.string(u"CFBundleShortVersionString").value_or(QString()));
    QApplication::setDesktopFileName(identifier);
    // Closing the last window (settings, setup) leaves the tray and the island running.
    QApplication::setQuitOnLastWindowClosed(false);

    // One copy per edition: a later one hands its arguments to the running copy and leaves before
    // it touches any file, keyring item or window.
    trelbo::SingleInstance instance(identifier);
    switch (instance.claim(trelbo::LaunchArguments::current().mid(1), token)) {
    case trelbo::SingleInstance::Outcome::handedOver:
        return 0;
    case trelbo::SingleInstance::Outcome::failed:
        QTextStream(stderr) << trelbo::texts::instanceNoAnswer.arg(trelbo::AppEnvironment::current().name(),
                                                                   instance.error())
                            << '\n';
        return 1;
    case trelbo::SingleInstance::Outcome::primary:
    case trelbo::SingleInstance::Outcome::alone:
        break;
    }

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(trelbo::DS::palette());

    trelbo::ShellEnvironment environment;
    environment.arguments = trelbo::LaunchArguments::current();
    trelbo::AppDelegate delegate(std::move(environment));
    QObject::connect(&instance, &trelbo::SingleInstance::handedOver, &delegate, &trelbo::AppDelegate::handOver);
    delegate.start();
    return QApplication::exec();
}
