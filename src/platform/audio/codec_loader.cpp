// The program's side of the sound codec module: loaded by the first call that needs it, from
// whichever thread makes it, and unloaded again once no call runs and no CodecHold lasts.

#include "platform/audio/codec_module.h"
#include "platform/audio/program_module.h"

#include <QMutex>
#include <dlfcn.h>

namespace trelbo {

namespace {

struct Codec {
    codec::DecodeEntry decode = nullptr;
    codec::ConvertEntry convert = nullptr;
};

// The module, loaded while a call runs or a hold lasts and unloaded once neither does: a sound is
// decoded (and converted) once, and FFmpeg's libraries do not stay mapped afterwards.
class Module {
public:
    static Module& instance()
    {
        static Module module;
        return module;
    }

    // The entry points for one call; done() must follow.
    Codec use()
    {
        QMutexLocker lock(&m_mutex);
        if (m_handle == nullptr)
            load();
        ++m_calls;
        return m_entries;
    }

    void done()
    {
        QMutexLocker lock(&m_mutex);
        --m_calls;
        unloadWhenIdle();
    }

    void hold()
    {
        QMutexLocker lock(&m_mutex);
        ++m_holds;
    }

    void release()
    {
        QMutexLocker lock(&m_mutex);
        --m_holds;
        unloadWhenIdle();
    }

    bool loaded()
    {
        QMutexLocker lock(&m_mutex);
        return m_handle != nullptr;
    }

private:
    void load()
    {
        m_handle = openProgramModule(codec::moduleFileName);
        if (m_handle == nullptr)
            return;
        m_entries.decode = reinterpret_cast<codec::DecodeEntry>(dlsym(m_handle, codec::decodeEntryName));
        m_entries.convert = reinterpret_cast<codec::ConvertEntry>(dlsym(m_handle, codec::convertEntryName));
    }

    void unloadWhenIdle()
    {
        if (m_calls > 0 || m_holds > 0 || m_handle == nullptr)
            return;
        m_entries = {};
        dlclose(m_handle);
        m_handle = nullptr;
    }

    QMutex m_mutex;
    void* m_handle = nullptr;
    Codec m_entries;
    int m_calls = 0;
    int m_holds = 0;
};

// One call into the module.
class Call {
public:
    Call() : m_entries(Module::instance().use()) {}
    ~Call() { Module::instance().done(); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    const Codec& entries() const { return m_entries; }

private:
    Codec m_entries;
};

} // namespace

CodecHold::CodecHold()
{
    Module::instance().hold();
}

CodecHold::~CodecHold()
{
    Module::instance().release();
}

bool CodecHold::moduleLoaded()
{
    return Module::instance().loaded();
}

AudioDecoder::Result AudioDecoder::decode(QByteArrayView data, Limits limits)
{
    Result result;
    const Call call;
    if (const codec::DecodeEntry entry = call.entries().decode)
        entry(data, limits, &result);
    return result;
}

std::optional<QByteArray> convertPcm(const QByteArray& pcm, const PcmFormat& from, const PcmFormat& to)
{
    const Call call;
    const codec::ConvertEntry entry = call.entries().convert;
    QByteArray out;
    if (entry == nullptr || !entry(pcm, from, to, &out))
        return std::nullopt;
    return out;
}

} // namespace trelbo
