#include "platform/audio/main_thread_replies.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace trelbo {

void MainThreadReplies::ReplyTo::operator()(std::function<void()> reply) const
{
    QCoreApplication* const application = QCoreApplication::instance();
    if (application == nullptr || m_owner.expired())
        return;
    QMetaObject::invokeMethod(
        application,
        [owner = m_owner, reply = std::move(reply)] {
            // The owner goes on the main thread only: alive now, it stays so for the reply.
            if (!owner.expired())
                reply();
        },
        Qt::QueuedConnection);
}

MainThreadReplies::ReplyTo MainThreadReplies::replyTo() const
{
    ReplyTo to;
    to.m_owner = m_alive;
    return to;
}

} // namespace trelbo
