#pragma once

#include "app/controls/ed25519_key.h"
#include "app/controls/update_dialogs.h"
#include "app/controls/update_service.h"
#include "platform/bundle_info.h"
#include "platform/cancel_token.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace trelbo {

// How the update check reaches the network.
struct UpdateTransport {
    std::optional<QNetworkProxy> proxy;  // none: the system's configuration
    // None: Qt's default, taken when a check first runs (TLS and its libraries load only then).
    std::optional<QSslConfiguration> tls;
};

// Our updater: on the user's request it reads the appcast over HTTPS, picks the newest release for
// Linux above the running version, downloads it into the updates folder and keeps it only when
// its Ed25519 signature verifies with the build's key. A newer release that cannot be downloaded
// and checked (no or a malformed signature, an address that is not https) is reported as found
// and not verified, never as "up to date"; one that says it is longer than maxDownloadBytes is
// reported as found and too large to download. Nothing is ever run or installed: the user
// is told where the verified download is. No automatic checks.
class FeedUpdateService final : public UpdateService {
    Q_OBJECT
public:
    static constexpr qint64 maxFeedBytes = 2'000'000;
    static constexpr qint64 maxDownloadBytes = 512LL * 1024 * 1024;
    static constexpr int transferTimeoutMs = 30'000;
    static constexpr int maxRedirects = 5;

    // `folder` empty: defaultFolder(). `dialogs` none: a WindowUpdateDialogs. The running version
    // is the bundle's "CFBundleVersion" ("0" when missing or not a version), its display name and
    // short version name it in the prompts.
    FeedUpdateService(QUrl feed, QByteArray publicKey, UpdateTransport transport = {}, QString folder = {},
                      std::unique_ptr<UpdateDialogs> dialogs = nullptr, const BundleInfo& info = BundleInfo::main());
    ~FeedUpdateService() override;

    // <support folder>/Updates.
    static QString defaultFolder();

    bool canCheck() const override;
    // Takes the key; false when it is not an Ed25519 public key.
    bool start() override;
    void check() override;

    const QString& folder() const { return m_folder; }

private:
    // foundUnverifiable: a newer release, but none the check can download and verify. tooLarge:
    // the newest release it can verify says it is longer than maxDownloadBytes.
    enum class Outcome { upToDate, available, failed, unverified, foundUnverifiable, tooLarge, cancelled };
    struct Result;

    QCoro::Task<> run(CancelToken cancel);
    QCoro::Task<Result> runSteps(CancelToken cancel);
    void finish(const Result& result);
    void setChecking(bool checking);

    QUrl m_feed;
    QByteArray m_publicKey;
    UpdateTransport m_transport;
    QString m_folder;
    std::unique_ptr<UpdateDialogs> m_dialogs;
    QString m_name;
    QString m_runningVersion;
    QString m_runningDisplayVersion;
    QNetworkAccessManager* m_manager;
    std::optional<Ed25519Key> m_key;
    bool m_checking = false;
};

} // namespace trelbo
