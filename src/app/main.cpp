#include "platform/bundle_info.h"
#include "platform/launch_arguments.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Captured before the application object exists: Qt removes its own options from argv.
    trelbo::LaunchArguments::capture(argc, argv);

    QApplication app(argc, argv);
    const trelbo::BundleInfo& info = trelbo::BundleInfo::main();
    QApplication::setApplicationName(info.string(u"CFBundleIdentifier").value_or(QString()));
    QApplication::setApplicationVersion(info.string(u"CFBundleShortVersionString").value_or(QString()));
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
