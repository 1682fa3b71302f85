#pragma once

#include <QByteArray>
#include <cstdlib>
#include <memory>
#include <utility>

#include <xcb/xcb.h>

// Small pieces of work on Qt's own X connection, shared by the X11 layers here. Main thread only.
namespace trelbo::x11 {

// Qt's X connection; none off the xcb platform.
xcb_connection_t* connection();

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

// An atom of Qt's connection, interned once; XCB_ATOM_NONE when the server does not answer.
xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name);

// XFixes requests need the version said once per connection; Qt's own saying is not ours to rely on.
void announceXFixes(xcb_connection_t* c);

// The root window of DISPLAY's screen and that screen's number.
std::pair<xcb_window_t, int> displayRoot(xcb_connection_t* c);

} // namespace trelbo::x11
