// glypher-portal-keyboard-guard: lets go of the keys a dead typist of ours
// may have left down on KDE Plasma, whose desktop portal keeps the keys of a
// remote-desktop session that ends between a key's press and its release.
// Started by the typist with a socket on its standard input. It waits: on
// "done" it ends without touching anything; when the socket closes without
// it (the tool was killed), it opens a keyboard session of its own (KDE
// grants it without asking), lets go of every key of the main block, and ends.
#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/remotedesktop/RemoteKeyboard.hpp"

using namespace glypher::shell::remotedesktop;

int main(int argc, char** argv)
{
    std::string told;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        told.append(buffer, static_cast<std::size_t>(n));
    }
    if (told.find("done\n") != std::string::npos)
        return 0;
    // The portal's answers come as signals: an application object for them.
    QCoreApplication app(argc, argv);
    QString noToken;
    OpenedKeyboard opened = OpenPortalKeyboard(QStringLiteral("glypher-keyboard-guard"), noToken, std::chrono::seconds(10));
    if (opened.keyboard == nullptr)
        return 1;
    ReleaseMainBlock(*opened.keyboard);
    return 0;
}
