#pragma once

#include <QObject>

namespace trelbo {

// The updater behind the "Check for Updates…" item.
class UpdateService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a check can start now.
    virtual bool canCheck() const = 0;
    // Starts the updater; false when it cannot run.
    [[nodiscard]] virtual bool start() = 0;
    // Starts a check the user asked for, with the updater's own windows.
    virtual void check() = 0;

Q_SIGNALS:
    void canCheckChanged();
};

} // namespace trelbo
