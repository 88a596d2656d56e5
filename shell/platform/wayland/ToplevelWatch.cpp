/*
 * Answers focus questions by window title over a private Wayland connection. A socket notifier
 * dispatches events as they come, so the toplevel list stays current between calls. Each focus
 * call first makes a bounded round trip, then compares the list with the titles of our windows.
 */
#include "platform/wayland/ToplevelWatch.hpp"

#include <wayland-client.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include "platform/wayland/WaylandConnection.hpp"

namespace glypher::shell::wayland {

namespace {

constexpr std::chrono::milliseconds QueryWait {200};

bool IsOneOf(const Toplevel& toplevel, const QStringList& titles)
{
    return titles.contains(QString::fromStdString(toplevel.title));
}

// Every window of ours on screen: the focus must go to none of them.
QStringList OwnVisibleTitles()
{
    QStringList titles;
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible())
            titles << window->title();
    return titles;
}

} // namespace

ToplevelWatch::ToplevelWatch()
    : connection_(WaylandConnection::Open())
{
    if (!Available()) {
        // Nothing sets the connection again, so an unavailable watch stays so and its focus calls
        // return false at once.
        connection_.reset();
        return;
    }
    auto* notifier = new QSocketNotifier(wl_display_get_fd(connection_->Display()), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ToplevelWatch::Dispatch);
}

ToplevelWatch::~ToplevelWatch() = default;

bool ToplevelWatch::Available() const
{
    return connection_ != nullptr && connection_->Toplevels().Available() && connection_->Seat() != nullptr;
}

void ToplevelWatch::Dispatch()
{
    if (connection_ != nullptr)
        connection_->DispatchArrived();
}

QStringList ToplevelWatch::TitlesOf(const QList<WId>& windows)
{
    QStringList titles;
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (windows.contains(window->winId()))
            titles << window->title();
    return titles;
}

// False also covers an unavailable watch, a failed round trip and no active window, so it doesn't
// prove that the focus is ours.
bool ToplevelWatch::FocusIsOutside(const QList<WId>& ownWindows)
{
    if (!Available() || !connection_->Roundtrip(QueryWait))
        return false;
    const Toplevel* active = connection_->Toplevels().Active();
    return active != nullptr && !IsOneOf(*active, TitlesOf(ownWindows));
}

bool ToplevelWatch::HandFocusBack()
{
    if (!Available() || !connection_->Roundtrip(QueryWait))
        return false;
    const QStringList own = OwnVisibleTitles();
    const Toplevel* previous
        = connection_->Toplevels().LastActive([&own](const Toplevel& toplevel) { return IsOneOf(toplevel, own); });
    if (previous == nullptr)
        return false;
    // The newest stamp may belong to a window that still has the focus; nothing needs sending
    // then.
    if (previous->activated)
        return true;
    // True means the request went out, not that the focus has moved. The pointer holds up to here
    // because nothing dispatches events after the round trip.
    return connection_->Toplevels().Activate(previous->id, connection_->Seat()) && connection_->Flush(QueryWait);
}

} // namespace glypher::shell::wayland
