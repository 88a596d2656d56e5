#include "platform/windows/WindowsProcessLauncher.hpp"

#include <windows.h>
#include <shellapi.h>

#include <QUrl>

namespace glypher::shell::windows {

bool WindowsProcessLauncher::StartDetached(const QString& program, const QStringList& arguments)
{
    if (!program.isEmpty())
        return programs_.StartDetached(program, arguments);
    if (arguments.size() != 1)
        return false;
    // Anything but a web address (a path, another scheme) would be opened as a
    // file or a program by the same call.
    const QUrl address(arguments.front(), QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")))
        return false;
    const std::wstring text = address.toString(QUrl::FullyEncoded).toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", text.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32; // ShellExecute's own way of saying it worked
}

} // namespace glypher::shell::windows
