/*
 * Tests how sound files are read, decoded and handed to the audio output, and what that costs in
 * loaded modules and memory. Fixtures are generated on the spot, from hand-built WAV and CAF data
 * to encoded files, and then go through SoundClip::read or straight into AudioDecoder::decode. The
 * loading tests compare what the classes say about their modules with the process's own memory
 * map. Limits on size, length, channels and sample rate are tried on both sides, with the expected
 * outcome in tables.
 */
#include "platform/audio/audio_decoder.h"
#include "platform/audio/audio_sink_output.h"
#include "platform/audio/codec_module.h"
#include "platform/audio/sound_clip.h"
#include "platform/audio/sound_output_module.h"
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
    // The bytes start out undefined, which is fine because the loop writes each of them.
    QByteArray out(size, Qt::Uninitialized);
    // The seed must not be zero: shifts and exclusive-ors of zero stay zero, and the result would
    // be all null bytes. A fixed seed makes each run produce the same bytes.
    quint64 state = 0x9e3779b97f4a7c15ull;
    for (qsizetype i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // One byte, the topmost of the 64-bit state, is taken per round.
        out[i] = char(state >> 56);
    }
    return out;
}

// The peak resident memory of this process since the last reset, in bytes; none where the
// kernel does not keep it.
std::optional<qint64> residentPeak()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The line looks like "VmHWM: 5120 kB". Cutting the six characters of the label and taking the
    // first word gives 5120, which times 1024 makes 5242880 bytes.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return std::nullopt;
}

// On Linux, writing 5 to this file resets the peak to the current resident size. QFile buffers the
// byte, so it reaches the kernel when the file closes on return, before the caller can read the
// peak.
bool resetResidentPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

// Whether this process has a file mapped whose name contains `name`.
bool mapped(QByteArrayView name)
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

class SoundClipTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The decoder's module (the only part of the program that links FFmpeg) is mapped while a
    // sound is decoded, and kept only while a hold lasts: a decoded sound leaves it unmapped.
    void decoderIsMappedOnlyWhileNeeded()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"tillbop.wav"_s);
        QVERIFY(fixtures::writeFile(path, fixtures::wavSeconds(0.5)));
        // This format is set apart from the clip's own by its float samples, so the conversion
        // below has work to do.
        PcmFormat stereo;
        stereo.setSampleRate(48000);
        stereo.setChannelCount(2);
        stereo.setSampleFormat(PcmFormat::Float);

        // Without a hold here, the read has to load the decoder for itself and let it go again
        // before it returns.
        QVERIFY(std::holds_alternative<SoundClip>(SoundClip::read(path)));
        QVERIFY(!CodecHold::moduleLoaded());
        // The class's own answer and the memory map are both checked, since a library can stay
        // mapped after its owner has let go of it.
        QVERIFY(!mapped(codec::moduleFileName));
        {
            // The hold outlives the read and the conversion, so the module must still be there
            // after each of them.
            const CodecHold hold;
            const SoundClip::Result read = SoundClip::read(path);
            QVERIFY(std::holds_alternative<SoundClip>(read));
            QVERIFY(CodecHold::moduleLoaded());
            QVERIFY(mapped(codec::moduleFileName));
            const SoundClip& clip = std::get<SoundClip>(read);
            QVERIFY(convertPcm(clip.pcm, clip.format, stereo));
            QVERIFY(CodecHold::moduleLoaded());
        }
        // The hold ended with the block, and no other one keeps the module.
        QVERIFY(!CodecHold::moduleLoaded());
        QVERIFY(!mapped(codec::moduleFileName));
    }

    // The audio output (the sound server's client library) is mapped by the first sound played
    // (on the output's own thread), whether or not a sound server takes it, and not before; it then
    // stays.
    void outputIsMappedByTheFirstSound()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"tillbop.wav"_s);
        QVERIFY(fixtures::writeFile(path, fixtures::wavSeconds(0.2)));
        const SoundClip::Result read = SoundClip::read(path);
        QVERIFY(std::holds_alternative<SoundClip>(read));

        AudioSinkOutput output;
        // Setting the volume and stopping before anything has played must not load the output
        // module.
        output.setVolume(0.5f);
        output.stop();
        QVERIFY(!AudioSinkOutput::moduleLoaded());
        QVERIFY(!mapped(output::moduleFileName));
        QVERIFY(!mapped("libpulse.so"));

        // Empty means no answer yet. The test waits for an answer of either kind, so it also
        // passes on a machine without a sound server.
        std::optional<bool> started;
        output.play(std::get<SoundClip>(read), 0.2f, [&started](bool answer) { started = answer; });
        QTRY_VERIFY_WITH_TIMEOUT(started.has_value(), 60'000);
        QVERIFY(AudioSinkOutput::moduleLoaded());
        QVERIFY(mapped(output::moduleFileName));
        QVERIFY(mapped("libpulse.so"));
        // Stopping ends the sound but does not unload the module.
        output.stop();
        QVERIFY(mapped(output::moduleFileName));
    }


    void read_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("outcome"); // "ok", an error's name, or "errno:<n>"
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("channels");

        // A wav fixture reads as channels, sample rate, bytes per sample and seconds, so this one
        // is one second of 16-bit mono at 44100 Hz.
        QTest::newRow("mono wav") << u"wav:1:44100:2:1"_s << u"a.wav"_s << u"ok"_s << 1.0 << 1;
        QTest::newRow("stereo wav") << u"wav:2:44100:2:1"_s << u"a.wav"_s << u"ok"_s << 1.0 << 2;
        QTest::newRow("24-bit stereo wav") << u"wav:2:48000:3:0.5"_s << u"a.wav"_s << u"ok"_s << 0.5 << 2;
        QTest::newRow("no channels") << u"wav:0:8000:1:1"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
        QTest::newRow("three channels") << u"wav:3:8000:1:1"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
        // This file breaks two limits, and the channel count decides: the answer is invalid, not
        // tooLong.
        QTest::newRow("three channels, 40 s") << u"wav:3:8000:1:40"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
        // Thirty seconds exactly is still accepted.
        QTest::newRow("exactly 30 s") << u"wav:1:8000:1:30"_s << u"a.wav"_s << u"ok"_s << 30.0 << 1;
        QTest::newRow("30.1 s") << u"wav:1:8000:1:30.1"_s << u"a.wav"_s << u"tooLong"_s << 0.0 << 0;
        QTest::newRow("zero bytes") << u"junk:0"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
        // The size limit is inclusive as well: 20,000,000 bytes are examined and found not to be
        // audio, while one byte more is refused for its size.
        QTest::newRow("20,000,000 bytes of junk") << u"junk:20000000"_s << u"a.mp3"_s << u"invalid"_s << 0.0 << 0;
        QTest::newRow("20,000,001 bytes") << u"junk:20000001"_s << u"a.mp3"_s << u"tooLarge"_s << 0.0 << 0;
        // FLAC content is refused even under a name that suggests an accepted format.
        QTest::newRow("flac named wav") << u"flac"_s << u"a.wav"_s << u"invalid"_s << 0.0 << 0;
        // A fixture without further parts takes the defaults of the test body: one second at 44100
        // Hz in stereo.
        QTest::newRow("aiff") << u"aiff"_s << u"a.aiff"_s << u"ok"_s << 1.0 << 2;
        QTest::newRow("caf") << u"caf"_s << u"a.caf"_s << u"ok"_s << 1.0 << 2;
        QTest::newRow("mp3") << u"mp3"_s << u"a.mp3"_s << u"ok"_s << 1.0 << 2;
        QTest::newRow("m4a") << u"m4a"_s << u"a.m4a"_s << u"ok"_s << 1.0 << 2;
        // Encoders pad the last packet (AAC also primes the first); the duration is the sound's
        // own, as the file states it, not what the padded packets decode to.
        for (const auto& [kind, name] : {std::pair(u"m4a"_s, u"a.m4a"_s), std::pair(u"mp3"_s, u"a.mp3"_s),
                                         std::pair(u"aiff"_s, u"a.aiff"_s), std::pair(u"caf"_s, u"a.caf"_s)}) {
            // Mono at 22.05 kHz: quicker to make, and AAC pads to the next 1,024 frames all the same.
            QTest::addRow("%s, 2 s", qPrintable(kind)) << kind + u":2:22050:1"_s << name << u"ok"_s << 2.0 << 1;
            // Close to the limit, padding would change the answer. 29.99 s at 22050 Hz is about
            // 661,280 frames; filling whole AAC packets of 1,024 makes 646 packets or 661,504
            // frames, which is more than the 661,500 of 30 s.
            QTest::addRow("%s, 29.99 s", qPrintable(kind)) << kind + u":29.99:22050:1"_s << name << u"ok"_s << 29.99 << 1;
            QTest::addRow("%s, exactly 30 s", qPrintable(kind)) << kind + u":30:22050:1"_s << name << u"ok"_s << 30.0 << 1;
            QTest::addRow("%s, 30.1 s", qPrintable(kind)) << kind + u":30.1:22050:1"_s << name << u"tooLong"_s << 0.0 << 0;
        }
        // System errors carry their number in the outcome, which the test body reads back from
        // behind the six characters of "errno:".
        QTest::newRow("missing") << u"none"_s << u"a.wav"_s << u"errno:%1"_s.arg(ENOENT) << 0.0 << 0;
        // A FIFO and a folder give invalid, not a system error, and the FIFO must not leave the
        // read waiting for a writer.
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
            // Adding a half before the cut to an integer rounds to the nearest frame, so 30.1 s at
            // 8000 Hz gives 240800 even if the product falls slightly short of it.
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
            // Parts that are left out fall back to one second, 44100 Hz and two channels.
            // "mp3:2:22050:1" sets all of them: two seconds of mono at 22050 Hz. For the kind
            // "none" nothing is created, so the path stays missing.
            QVERIFY(fixtures::encode(path, encoded.value(kind), parts.size() > 1 ? parts[1].toDouble() : 1.0,
                                     parts.size() > 2 ? parts[2].toInt() : 44100, parts.size() > 3 ? parts[3].toInt() : 2));
        }

        const SoundClip::Result result = SoundClip::read(path);
        if (outcome == u"ok") {
            QVERIFY2(std::holds_alternative<SoundClip>(result), "not read");
            const SoundClip& clip = std::get<SoundClip>(result);
            QFETCH(double, duration);
            QFETCH(int, channels);
            // Exact to the sample, but for MP3 at 22.05 kHz, where FFmpeg leaves a few samples of
            // the encoder's padding (no more than before).
            const int rate = clip.format.sampleRate();
            const qint64 frames = qint64(duration * rate + 0.5);
            // The tolerance of 576 frames is about 26 ms at 22050 Hz. For the other formats, and
            // for MP3 at 44100 Hz, it is 0.
            const qint64 slack = fixture.startsWith(u"mp3") && rate < 32000 ? 576 : 0;
            QVERIFY2(std::abs(qint64(std::llround(clip.duration * rate)) - frames) <= slack,
                     qPrintable(QString::number(clip.duration, 'f', 6)));
            QCOMPARE(clip.format.channelCount(), channels);
            QCOMPARE(clip.format.sampleFormat(), PcmFormat::Int16);
            // The decoded size must agree with the stated duration: two bytes per sample and
            // channel, so one second of stereo at 44100 Hz is 176400 bytes.
            QCOMPARE(clip.pcm.size(), qsizetype(std::llround(clip.duration * clip.format.sampleRate())) * 2 * channels);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Besides the decoded samples the clip keeps the file's own bytes, unchanged.
            QCOMPARE(clip.data, file.readAll());
        } else if (outcome.startsWith(u"errno:")) {
            QVERIFY(std::holds_alternative<SystemError>(result));
            QCOMPARE(std::get<SystemError>(result).code, outcome.mid(6).toInt());
        } else {
            QVERIFY(std::holds_alternative<SoundFileError>(result));
            static const QHash<QString, SoundFileError> errors{{u"invalid"_s, SoundFileError::invalid},
                                                               {u"tooLarge"_s, SoundFileError::tooLarge},
                                                               {u"tooLong"_s, SoundFileError::tooLong}};
            // A name missing from the table would silently turn into a default value, so a new
            // outcome has to be added there as well.
            QCOMPARE(std::get<SoundFileError>(result), errors.value(outcome));
        }
    }

    void declaredRatesAndFrameLengths_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<quint32>("framesPerPacket");
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("status");

        const auto ok = int(AudioDecoder::Status::ok);
        const auto invalid = int(AudioDecoder::Status::invalid);
        const auto tooLong = int(AudioDecoder::Status::tooLong);
        // Eleven packets of 4096 frames make 45056 frames, a little over one second at this rate.
        QTest::newRow("44.1 kHz") << 44100.0 << quint32(4096) << 11 << ok;
        QTest::newRow("384 kHz") << 384000.0 << quint32(4096) << 11 << ok;
        // The highest accepted rate is 384000 Hz; a single hertz more is invalid, however short
        // the sound.
        QTest::newRow("384,001 Hz") << 384001.0 << quint32(4096) << 11 << invalid;
        QTest::newRow("0 Hz") << 0.0 << quint32(4096) << 11 << invalid;
        // 40 packets of 65536 frames are 2,621,440 frames, or about 59 s. Each packet is short
        // enough by itself, so the answer is tooLong and not invalid.
        QTest::newRow("59 s at 44.1 kHz") << 44100.0 << quint32(65536) << 40 << tooLong;
        // 1.7 KB declaring 2^31 - 1 Hz, so that 33 million samples pass for 16 ms.
        QTest::newRow("2^31 - 1 Hz, 16M-sample packets") << 2147483647.0 << quint32(16777216) << 2 << invalid;
        // One packet alone holds more than 30 s at any rate we play.
        QTest::newRow("384 kHz, 16M-sample packets") << 384000.0 << quint32(16777216) << 2 << invalid;
        // At 8000 Hz the single packet of 1,048,576 frames would last about 131 s, so the file is
        // invalid because of its packet length.
        QTest::newRow("8 kHz, 1M-sample packets") << 8000.0 << quint32(1 << 20) << 1 << invalid;
    }

    void declaredRatesAndFrameLengths()
    {
        QFETCH(double, rate);
        QFETCH(quint32, framesPerPacket);
        QFETCH(int, packets);
        QFETCH(int, status);
        const QByteArray file = fixtures::alacCaf(rate, framesPerPacket, packets);
        // The input is kept small so that growth in memory comes from decoding and not from the
        // file.
        QVERIFY(file.size() < 100'000);

        // Resetting first makes the starting value the memory in use now, not an earlier test's
        // peak. If the reset or either reading fails, the memory check is skipped and the others
        // still run.
        const std::optional<qint64> before = resetResidentPeak() ? residentPeak() : std::nullopt;
        const AudioDecoder::Result result = AudioDecoder::decode(file, {2, 30});
        const std::optional<qint64> after = residentPeak();
        // What a decode may hold is bounded by 30 s of PCM at the rates we play, not by what a
        // file declares.
        if (before && after)
            QVERIFY2(*after - *before < 48 * 1024 * 1024, qPrintable(QString::number(*after - *before)));
        // This holds for refused files too: 31 s at the highest rate is 11,904,000 frames, fewer
        // than a single packet of 16,777,216.
        QVERIFY(result.framesDecoded <= 31 * 384000);
        QCOMPARE(int(result.status), status);
        const qint64 frames = qint64(framesPerPacket) * packets;
        if (result.status == AudioDecoder::Status::ok) {
            QCOMPARE(result.audio.frames, frames);
            QCOMPARE(result.audio.format.sampleRate(), int(rate));
            // The fixture is mono with 16-bit samples, so each frame takes two bytes.
            QCOMPARE(result.audio.pcm.size(), frames * 2);
        }
    }

    void longSoundStopsDecodingEarly()
    {
        // Ten minutes at 8 kHz: only a little over 30 s is decoded before the answer is known.
        const QByteArray tenMinutes = fixtures::wavSeconds(600);
        const AudioDecoder::Result result = AudioDecoder::decode(tenMinutes, {2, 30});
        QCOMPARE(result.status, AudioDecoder::Status::tooLong);
        // The limit is known to be passed only beyond 240,000 frames; the upper bound of 248,000
        // leaves one second for finishing a packet, out of 4,800,000 frames in the file.
        QVERIFY(result.framesDecoded > 30 * 8000);
        QVERIFY2(result.framesDecoded < 31 * 8000, qPrintable(QString::number(result.framesDecoded)));
        // Nothing of what was decoded is handed out when the sound is refused.
        QVERIFY(result.audio.pcm.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SoundClipTest)
#include "tst_sound_clip.moc"
