#include "platform/audio/audio_decoder.h"
#include "platform/audio/sound_clip.h"
#include "support/audio_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

using namespace trelbo;
using namespace Qt::StringLiterals;

namespace {

// Deterministic noise that no demuxer takes for audio.
QByteArray junk(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    quint64 state = 0x9e3779b97f4a7c15ull;
    for (qsizetype i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out[i] = char(state >> 56);
    }
    return out;
}

} // namespace

class SoundClipTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("outcome"); // "ok", an error's name, or "errno:<n>"
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("channels");

        QTest::newRow("mono wav") << u"wav:1:44100:2:1"_s << u"a.wav"_s << u"ok"_s << 1.0 << 1;
        QTest::newRow("stereo wav") << u"wav:2:44100:2:1"_s << u"a.wav"_s << u"ok"_s << 1.0 << 2;
        QTest::newRow("24-bit stereo wav") << u"wav:2:48000:3:0.5"_s << u"a.wav"_s << u"ok"_s << 0.5 << 2;
        QTest::newRow("no channels") << u"wav:0:8000:1:1"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
        QTest::newRow("three channels") << u"wav:3:8000:1:1"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
        QTest::newRow("three channels, 40 s") << u"wav:3:8000:1:40"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
        QTest::newRow("exactly 30 s") << u"wav:1:8000:1:30"_s << u"a.wav"_s << u"ok"_s << 30.0 << 1;
        QTest::newRow("30.1 s") << u"wav:1:8000:1:30.1"_s << u"a.wav"_s << u"tooLong"_s << 0.0 << 0;
        QTest::newRow("zero bytes") << u"junk:0"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
        QTest::newRow("20,000,000 bytes of junk") << u"junk:20000000"_s << u"a.mp3"_s << u"invalid"_s << 0.0 << 0;
        QTest::newRow("20,000,001 bytes") << u"junk:20000001"_s << u"a.mp3"_s << u"tooLarge"_s << 0.0 << 0;
        QTest::newRow("flac named wav") << u"flac"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
        QTest::newRow("aiff") << u"aiff"_s << u"a.aiff"_s << u"ok"_s << 1.0 << 2;
        QTest::newRow("caf") << u"caf"_s << u"a.caf"_s << u"ok"_s << 1.0 << 2;
        QTest::newRow("mp3") << u"mp3"_s << u"a.mp3"_s << u"ok"_s << 1.0 << 2;
        QTest::newRow("m4a") << u"m4a"_s << u"a.m4a"_s << u"ok"_s << 1.0 << 2;
        QTest::newRow("missing") << u"none"_s << u"a.wav"_s << u"errno:%1"_s.arg(ENOENT) << 0.0 << 0;
        QTest::newRow("fifo") << u"fifo"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
        QTest::newRow("folder") << u"folder"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
    }

    void read()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QStringList parts = fixture.split(u':');
        const QString& kind = parts[0];
        if (kind == u"wav") {
            const int rate = parts[2].toInt();
            const auto frames = qint64(parts[4].toDouble() * rate + 0.5);
            QVERIFY(fixtures::writeFile(path, fixtures::wav(parts[1].toInt(), rate, parts[3].toInt(), frames)));
        } else if (kind == u"junk") {
            QVERIFY(fixtures::writeFile(path, junk(parts[1].toLongLong())));
        } else if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind != u"none") {
            static const QHash<QString, fixtures::Encoded> encoded{
                {u"flac"_s, fixtures::Encoded::flac}, {u"aiff"_s, fixtures::Encoded::aiff},
                {u"caf"_s, fixtures::Encoded::caf}, {u"mp3"_s, fixtures::Encoded::mp3},
                {u"m4a"_s, fixtures::Encoded::m4a}};
            QVERIFY(fixtures::encode(path, encoded.value(kind), 1.0));
        }

        const SoundClip::Result result = SoundClip::read(path);
        if (outcome == u"ok") {
            QVERIFY2(std::holds_alternative<SoundClip>(result), "not read");
            const SoundClip& clip = std::get<SoundClip>(result);
            QFETCH(double, duration);
            QFETCH(int, channels);
            // MP3 and AAC add encoder padding; PCM is exact.
            QVERIFY2(std::abs(clip.duration - duration) < 0.1, qPrintable(QString::number(clip.duration)));
            if (fixture.startsWith(u"wav"))
                QCOMPARE(clip.duration, duration);
            QCOMPARE(clip.format.channelCount(), channels);
            QCOMPARE(clip.format.sampleFormat(), QAudioFormat::Int16);
            QCOMPARE(clip.pcm.size(), qsizetype(std::llround(clip.duration * clip.format.sampleRate())) * 2 * channels);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(clip.data, file.readAll());
        } else if (outcome.startsWith(u"errno:")) {
            QVERIFY(std::holds_alternative<SystemError>(result));
            QCOMPARE(std::get<SystemError>(result).code, outcome.mid(6).toInt());
        } else {
            QVERIFY(std::holds_alternative<SoundFileError>(result));
            static const QHash<QString, SoundFileError> errors{{u"invalid"_s, SoundFileError::invalid},
                                                               {u"tooLarge"_s, SoundFileError::tooLarge},
                                                               {u"tooLong"_s, SoundFileError::tooLong}};
            QCOMPARE(std::get<SoundFileError>(result), errors.value(outcome));
        }
    }

    void longSoundStopsDecodingEarly()
    {
        // Ten minutes at 8 kHz: only a little over 30 s is decoded before the answer is known.
        const QByteArray tenMinutes = fixtures::wavSeconds(600);
        const AudioDecoder::Result result = AudioDecoder::decode(tenMinutes, {2, 30});
        QCOMPARE(result.status, AudioDecoder::Status::tooLong);
        QVERIFY(result.framesDecoded > 30 * 8000);
        QVERIFY2(result.framesDecoded < 31 * 8000, qPrintable(QString::number(result.framesDecoded)));
        QVERIFY(result.audio.pcm.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SoundClipTest)
#include "tst_sound_clip.moc"
