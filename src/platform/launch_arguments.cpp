/*
 * Copies the command line into one process-wide list of decoded strings, which readers then share
 * by reference and a later capture replaces.
 */
#include "platform/launch_arguments.h"

namespace trelbo {

namespace {
// A function-local static is built on first use, whatever the order of static initialisation.
QStringList& storage()
{
    static QStringList arguments;
    return arguments;
}
} // namespace

void LaunchArguments::capture(int argc, const char* const* argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    storage() = std::move(arguments);
}

const QStringList& LaunchArguments::current()
{
    return storage();
}

bool LaunchArguments::contains(const QStringList& arguments, QStringView argument)
{
    return std::any_of(arguments.cbegin(), arguments.cend(),
                       [&](const QString& a) { return a == argument; });
}

} // namespace trelbo
