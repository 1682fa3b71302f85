#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <exception>

namespace trelbo {

// The one failure of the service side, thrown by value. Each kind carries the sentence that the
// account shows; callers tell kinds apart by kind() and never compare failures as wholes.
class NativeFailure : public std::exception {
public:
    enum Kind : quint8 {
        keychain,          // the keyring refused access; status() holds its code
        configuration,
        unauthorized,
        denied,
        invalidGrant,
        invalidResponse,
        rateLimited,
        storage,
        superseded,
        updateRequired,
    };

    // The status only matters for keychain, and never changes the sentence.
    explicit NativeFailure(Kind kind, qint32 status = 0);

    Kind kind() const { return m_kind; }
    qint32 status() const { return m_status; }

    // The user's sentence for this kind.
    QString description() const;
    // The same sentence in UTF-8.
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    qint32 m_status;
    QByteArray m_what;
};

} // namespace trelbo
