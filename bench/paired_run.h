#pragma once

// The program as a paired user runs it: its own HOME and XDG folders, setup done, a saved session
// paired with a store in the keyring, for the loopback fake service, which sends it live orders.
// Needs a keyring (run the benchmark under tests/support/keyring-run) and a build with the test
// hooks (scripts/bench makes one), through which the program reaches the fake.

#include "account_harness.h"
#include "program_probe.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace trelbo::bench {

class PairedRun {
public:
    // `paired` false: a first start, no session and no setup; `style` the alert style's id, or
    // the default.
    explicit PairedRun(bool paired = true, const QString& style = {});

    // What the program runs with on `server` at a device pixel ratio, with a font set.
    QStringList environment(const XServer& server, double ratio, FontSet fonts = FontSet::own) const;
    QString home() const { return m_folders.path(); }

    // Waits for the program's live connection and sends its ready frame.
    bool connect(int timeoutMs = 30'000);
    // Sends a live order on that connection.
    void sendOrder();

    accounttest::Harness harness{false};

private:
    QTemporaryDir m_folders;
    qint64 m_cursor = 3;
};

} // namespace trelbo::bench
