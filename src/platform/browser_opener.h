#pragma once

#include <QObject>
#include <QUrl>

namespace trelbo {

// Opens web pages in the user's browser with xdg-open, and tells when that failed: at once when no
// opener is installed, later (refused()) when the opener cannot start or ends in failure (no
// browser, no handler for the page). An opener that keeps running (some wait for the browser they
// started) has done its part. Openers still running when this object goes are ended; the
// browsers they started stay. Main thread only.
class BrowserOpener final : public QObject {
    Q_OBJECT
public:
    // `opener`: the program to run with the page; empty: xdg-open from PATH.
    explicit BrowserOpener(QString opener = {}, QObject* parent = nullptr);
    ~BrowserOpener() override;

    // Starts opening `page`; false when there is nothing to open it with.
    bool open(const QUrl& page);

Q_SIGNALS:
    // The opener for `page` failed.
    void refused(const QUrl& page);

private:
    QString m_opener;
};

} // namespace trelbo
