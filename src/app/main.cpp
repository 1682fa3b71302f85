#include "platform/bundle_info.h"
#include "platform/desktop/platform_choice.h"
#include "platform/launch_arguments.h"

#include <QApplication>
#include <QProcessEnvironment>

int main(int argc, char* argv[])
{
    // Captured before the application object exists: Qt removes its own options from argv.
    trelbo::LaunchArguments::capture(argc, argv);
    // The island needs X11, through XWayland in a Wayland session; Qt reads the platform when the
    // application object is made.
    if (const auto platform = trelbo::choosePlatform(QProcessEnvironment::systemEnvironment(),
                                                     trelbo::LaunchArguments::current()))
        qputenv("QT_QPA_PLATFORM", platform->toUtf8());

    QApplication app(argc, argv);
    const trelbo::BundleInfo& info = trelbo::BundleInfo::main();
    QApplication::setApplicationName(info.string(u"CFBundleIdentifier").value_or(QString()));
    QApplication::setApplicationVersion(info.string(u"CFBundleShortVersionString").value_or(QString()));
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
