// The window system's view of a wlroots desktop, on the caller's (Qt) thread:
// follows the toplevels through a connection of its own, tells whether one of
// ours is active, and hands the focus back to the window that was active
// before ours. Our windows are matched by their titles, the one thing the
// compositor shows of an XWayland window that we also know.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace glypher::shell::wayland {

class WaylandConnection;

class ToplevelWatch final : public QObject {
public:
    // Unavailable (Available() false) when no compositor with the foreign
    // toplevel list answers.
    ToplevelWatch();
    ~ToplevelWatch() override;

    bool Available() const;
    // True when some toplevel is active and it is none of these windows:
    // keys typed now go to another window. Asks the compositor afresh.
    bool FocusIsOutside(const QList<WId>& ownWindows);
    // Activates the most recently active toplevel that is none of ours;
    // false when there is none (nothing else could take the focus).
    bool HandFocusBack();

    // The titles of these windows of ours, as the compositor shows them.
    static QStringList TitlesOf(const QList<WId>& windows);

private:
    void Dispatch();

    std::unique_ptr<WaylandConnection> connection_;
};

} // namespace glypher::shell::wayland
