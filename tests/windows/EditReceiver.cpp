// glypher-edit-receiver OUTFILE TITLE [TOP]: a Win32 EDIT control in a window
// of its own, standing for a chat's input line. Each Enter appends the line,
// in UTF-8, to OUTFILE and empties the field. The window sits at the left edge
// of the screen, TOP pixels from its top (default 0).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

// Shows one window with an EDIT child and turns each Enter typed there into a line of a file. The
// field's messages reach EditProc first, which handles Enter through AppendLine and leaves the
// rest to the control's own procedure. Window procedures are plain callbacks, so the path, the
// field and that procedure sit in one global, which main fills before its message loop starts.
struct Receiver {
    std::wstring outFile;
    HWND edit = nullptr;
    WNDPROC editProc = nullptr;
};

Receiver receiver;

void AppendLine(const std::wstring& line)
{
    // The first call only measures, the second converts. The length is passed, so no terminator is
    // counted: "é" gives size 2. An empty line gives size 0, and the file gets a bare newline.
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), size, nullptr, nullptr);
    utf8 += '\n';
    // Binary mode keeps '\n' a single byte, and closing after each line flushes it for a program
    // that polls the file.
    if (FILE* file = _wfopen(receiver.outFile.c_str(), L"ab")) {
        std::fwrite(utf8.data(), 1, utf8.size(), file);
        std::fclose(file);
    }
}

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // TranslateMessage in main turns the Enter key into this WM_CHAR; returning 0 keeps it from
    // the control.
    if (message == WM_CHAR && wParam == VK_RETURN) {
        const int length = GetWindowTextLengthW(window);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(window, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
        AppendLine(text);
        SetWindowTextW(window, L"");
        return 0;
    }
    return CallWindowProcW(receiver.editProc, window, message, wParam, lParam);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS:
        SetFocus(receiver.edit);
        return 0;
    case WM_SIZE:
        // LOWORD(lParam) is the new client width, less a 4-pixel margin on both sides: 404 gives a
        // field of 396.
        MoveWindow(receiver.edit, 4, 4, LOWORD(lParam) - 8, 24, TRUE);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count != 3 && count != 4)
        return 2;
    const int top = count == 4 ? _wtoi(arguments[3]) : 0;
    receiver.outFile = arguments[1];
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"GlypherEditReceiver";
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, arguments[2], WS_OVERLAPPEDWINDOW, 0, top, 420, 90,
                                  nullptr, nullptr, instance, nullptr);
    receiver.edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 4, 4, 400,
                                    24, window, nullptr, instance, nullptr);
    SendMessageW(receiver.edit, EM_SETLIMITTEXT, 0, 0); // no limit
    receiver.editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(receiver.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    SetFocus(receiver.edit);
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    LocalFree(arguments);
    return 0;
}
