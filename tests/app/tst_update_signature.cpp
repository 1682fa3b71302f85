/*
 * These tests check an Ed25519 key type that is made from raw bytes and then verifies a signature
 * over a message in memory or over an open file. One table of known vectors feeds both ways, and
 * each is also given altered input that must fail. The slot order matters: the first test looks at
 * which libraries the process has mapped, so it has to run before another test verifies anything.
 * It reads /proc, so it needs Linux.
 */
#include "app/controls/ed25519_key.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// fromHex skips characters that are no hex digits instead of failing, so a slip in a literal shows
// up as a wrong length or a failed check.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The Ed25519 test vectors of RFC 8032, section 7.1 (public key, message, signature).
struct Vector {
    const char* name;
    QByteArray key;
    QByteArray message;
    QByteArray signature;
};

// The messages run from empty through one and two bytes to a long one. Tests that alter a message
// must allow for the empty one.
QList<Vector> vectors()
{
    return {
        {"TEST 1", hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), QByteArray(),
         hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b")},
        {"TEST 2", hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"), hex("72"),
         hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")},
        {"TEST 3", hex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"), hex("af82"),
         hex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a")},
        {"TEST 1024", hex("278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e"),
         hex("08b8b2b733424243760fe426a4b54908632110a66c2f6591eabd3345e3e4eb98fa6e264bf09efe12ee50f8f54e9f77b1e355f6c50544e23fb1433ddf73be84d8"
             "79de7c0046dc4996d9e773f4bc9efe5738829adb26c81b37c93a1b270b20329d658675fc6ea534e0810a4432826bf58c941efb65d57a338bbd2e26640f89ff"
             "bc1a858efcb8550ee3a5e1998bd177e93a7363c344fe6b199ee5d02e82d522c4feba15452f80288a821a579116ec6dad2b3b310da903401aa62100ab5d1a"
             "36553e06203b33890cc9b832f79ef80560ccb9a39ce767967ed628c6ad573cb116dbefefd75499da96bd68a8a97b928a8bbc103b6621fcde2beca1231d206b"
             "e6cd9ec7aff6f6c94fcd7204ed3455c68c83f4a41da4af2b74ef5c53f1d8ac70bdcb7ed185ce81bd84359d44254d95629e9855a94a7c1958d1f8ada5d0532e"
             "d8a5aa3fb2d17ba70eb6248e594e1a2297acbbb39d502f1a8c6eb6f1ce22b3de1a1f40cc24554119a831a9aad6079cad88425de6bde1a9187ebb6092cf67bf"
             "2b13fd65f27088d78b7e883c8759d2c4f5c65adb7553878ad575f9fad878e80a0c9ba63bcbcc2732e69485bbc9c90bfbd62481d9089beccf80cfe2df16a2cf6"
             "5bd92dd597b0707e0917af48bbb75fed413d238f5555a7a569d80c3414a8d0859dc65a46128bab27af87a71314f318c782b23ebfe808b82b0ce26401d2e22f0"
             "4d83d1255dc51addd3b75a2b1ae0784504df543af8969be3ea7082ff7fc9888c144da2af58429ec96031dbcad3dad9af0dcbaaaf268cb8fcffead94f3c7ca4"
             "95e056a9b47acdb751fb73e666c6c655ade8297297d07ad1ba5e43f1bca32301651339e22904cc8c42f58c30c04aafdb038dda0847dd988dcda6f3bfd15c4b4c"
             "4525004aa06eeff8ca61783aacec57fb3d1f92b0fe2fd1a85f6724517b65e614ad6808d6f6ee34dff7310fdc82aebfd904b01e1dc54b2927094b2db68d6f903b"
             "68401adebf5a7e08d78ff4ef5d63653a65040cf9bfd4aca7984a74d37145986780fc0b16ac451649de6188a7dbdf191f64b5fc5e2ab47b57f7f7276cd419c17a"
             "3ca8e1b939ae49e488acba6b965610b5480109c8b17b80e1b7b750dfc7598d5d5011fd2dcc5600a32ef5b52a1ecc820e308aa342721aac0943bf6686b64b2579"
             "376504ccc493d97e6aed3fb0f9cd71a43dd497f01f17c0e2cb3797aa2a2f256656168e6c496afc5fb93246f6b1116398a346f1a641f3b041e989f7914f90cc"
             "2c7fff357876e506b50d334ba77c225bc307ba537152f3f1610e4eafe595f6d9d90d11faa933a15ef1369546868a7f3a45a96768d40fd9d03412c091c6315cf"
             "4fde7cb68606937380db2eaaa707b4c4185c32eddcdd306705e4dc1ffc872eeee475a64dfac86aba41c0618983f8741c5ef68d3a101e8a3b8cac60c905c15fc"
             "910840b94c00a0b9d0"),
         hex("0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350aa5371b1508f9f4528ecea23c436d94b5e8fcd4f681e30a6ac00a9704a188a03")},
    };
}

// Works on its own copy, so the caller's bytes stay as they are. The index must lie within the
// array. Exactly one bit changes: a first byte of 0xe5 becomes 0xe4.
QByteArray flipped(QByteArray bytes, qsizetype index)
{
    bytes[index] = char(bytes[index] ^ 0x01);
    return bytes;
}

// False means either that the key was refused or that the signature did not match. A test with an
// altered key needs no distinction, since the altered bytes may not form a usable key at all.
bool verifies(const QByteArray& key, const QByteArray& message, const QByteArray& signature)
{
    const std::optional<Ed25519Key> parsed = Ed25519Key::fromRaw(key);
    return parsed && parsed->verify(message, signature);
}

} // namespace

// Whether this process has a file mapped whose name contains `name`.
bool mapped(QByteArrayView name)
{
    // The kernel lists each mapped file with its path here, so a library loaded at run time shows
    // up as well. A file that cannot be opened gives false.
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

class UpdateSignature : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // First: libcrypto is mapped by the first check of a signature, not by taking a key.
    void libcryptoComesWithTheFirstCheck()
    {
        // Fails if something has loaded the library beforehand, for example a link dependency or
        // an earlier test, because the checks after it would then prove nothing.
        QVERIFY(!mapped("libcrypto.so"));
        const Vector vector = vectors().first();
        const std::optional<Ed25519Key> key = Ed25519Key::fromRaw(vector.key);
        QVERIFY(key);
        // Taking a key must not load the library; the valid signature below then shows that
        // loading it on demand works.
        QVERIFY(!mapped("libcrypto.so"));
        QVERIFY(key->verify(vector.message, vector.signature));
        QVERIFY(mapped("libcrypto.so"));
    }

    void rfc8032Vectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("signature");
        for (const Vector& vector : vectors())
            QTest::newRow(vector.name) << vector.key << vector.message << vector.signature;
    }

    void rfc8032Vectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, signature);
        QVERIFY(verifies(key, message, signature));
        // One bit anywhere breaks it: in R, in S, in the message, in the key.
        QVERIFY(!verifies(key, message, flipped(signature, 0)));
        // A signature has 64 bytes, R in the first 32 and S in the last 32, so indexes 0 and 63
        // touch one half each.
        QVERIFY(!verifies(key, message, flipped(signature, 63)));
        // An empty message has no byte to flip, and the helper would index outside the array.
        if (!message.isEmpty()) {
            QVERIFY(!verifies(key, flipped(message, 0), signature));
            QVERIFY(!verifies(key, flipped(message, message.size() - 1), signature));
        }
        QVERIFY(!verifies(flipped(key, 0), message, signature));
        // The added zero byte must count as part of the message; code that treated the bytes as a
        // C string would miss it.
        QVERIFY(!verifies(key, message + '\0', signature));
        // Signatures of 63 and 65 bytes must be refused, not padded or cut to 64.
        QVERIFY(!verifies(key, message, signature.chopped(1)));
        QVERIFY(!verifies(key, message, signature + '\0'));
    }

    void aFileIsVerifiedWhole_data()
    {
        // QTest looks for a data function named after each test, so this one passes on the same
        // table.
        rfc8032Vectors_data();
    }

    void aFileIsVerifiedWhole()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, signature);
        QTemporaryDir folder;
        QFile file(folder.filePath(u"download"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(message);
        // Closing flushes Qt's buffer; otherwise the descriptor opened below could read a file
        // that is still incomplete.
        file.close();
        const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const std::optional<Ed25519Key> parsed = Ed25519Key::fromRaw(key);
        QVERIFY(parsed);
        // Both results are kept until the descriptor is closed, since a failing QVERIFY returns
        // from the function at once and would skip the close.
        const bool whole = parsed->verifyFile(fd, signature);
        const bool bad = parsed->verifyFile(fd, flipped(signature, 10));
        ::close(fd);
        QVERIFY(whole);
        QVERIFY(!bad);
    }

    void onlyThirtyTwoByteKeys()
    {
        const QByteArray key = vectors().first().key;
        QVERIFY(Ed25519Key::fromRaw(key));
        // Keys of 31, 33 and 0 bytes are refused when the key is made, so no key object of a wrong
        // length reaches a check.
        QVERIFY(!Ed25519Key::fromRaw(key.chopped(1)));
        QVERIFY(!Ed25519Key::fromRaw(key + '\0'));
        QVERIFY(!Ed25519Key::fromRaw(QByteArray()));
    }
};

// Sets up a QCoreApplication without GUI or widgets, so the test needs no display.
QTEST_GUILESS_MAIN(UpdateSignature)
#include "tst_update_signature.moc"
