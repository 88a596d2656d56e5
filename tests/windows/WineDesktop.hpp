// What the Windows tests and benchmarks do on the desktop, as a user would:
// start programs, find their windows, click, press keys, copy and read the
// clipboard, read what a receiver wrote, take screenshots. Win32 only, run
// under Wine by tests/windows/run.sh. Clicks land at the centre of a control
// given in twips of the window's client area (15 to a pixel at 96 dpi).
#pragma once

#include <windows.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace glypher::windows_tests {

// Drives other programs from outside through the desktop's shared state: foreground window,
// pointer, keyboard input, clipboard and files. A Process is started first, WaitForWindow then
// polls until its window shows, and the handle found goes to the click and screenshot helpers.
// Input goes to whatever is under the pointer or has the focus, so a caller must bring the right
// window forward before it sends keys. Effects arrive later in the other process, which is why
// callers poll with WaitFor instead of checking once.
inline constexpr int TwipsPerPixel = 15;
inline const std::wstring ToolTitle = L"Gl\u00A5Ph\u20ACR";

// A control of the main window, in twips of its client area.
struct Control {
    int left, top, width, height;
};
inline constexpr Control Text1 {120, 240, 4455, 285};
inline constexpr Control Text2 {120, 600, 4455, 285};
inline constexpr Control Command3Waves {120, 1320, 2415, 255};
inline constexpr Control Command5Injecter {3960, 960, 1095, 255};
inline constexpr Control Label1MakersLink {4440, 0, 735, 255};

// The buffer holds the longest value Windows allows, so one call is enough. The length returned
// leaves out the terminator; an unset variable gives 0 and so looks the same as an empty one.
inline std::wstring Environment(const wchar_t* name)
{
    std::wstring value(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length);
    return value;
}

inline std::string Utf8(const std::wstring& text)
{
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

inline std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

// Checks before it looks at the clock, so done runs at least once even with a zero timeout, and
// once more after the last sleep. The time done itself takes is not cut short: a slow check can
// overrun the timeout.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                    std::chrono::milliseconds step = std::chrono::milliseconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// A process started here, ended when this goes (if it still runs).
class Process {
public:
    // Taken by value because CreateProcessW may write into the command line it is given. With no
    // separate program name, the first token is the program, so a path with spaces must come
    // through Quoted.
    explicit Process(std::wstring commandLine)
    {
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &info_)
            != 0;
    }
    // Termination is only requested by TerminateProcess, so the wait gives the process up to 5
    // seconds to be really gone before the handles close.
    ~Process()
    {
        if (started_) {
            if (Running())
                TerminateProcess(info_.hProcess, 1);
            WaitForSingleObject(info_.hProcess, 5000);
            CloseHandle(info_.hThread);
            CloseHandle(info_.hProcess);
        }
    }
    // A copy would end the process and close both handles a second time.
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return started_; }
    DWORD Id() const { return info_.dwProcessId; }
    // A wait of 0 ms only asks: the handle is signalled once the process has ended, so a timeout
    // means it still runs.
    bool Running() const { return started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    bool WaitForExit(std::chrono::milliseconds timeout) const
    {
        return WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
    }
    // Returns without waiting for the end; follow it with WaitForExit where that matters.
    void Kill() const { TerminateProcess(info_.hProcess, 9); }

private:
    PROCESS_INFORMATION info_ {};
    bool started_ = false;
};

inline std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

inline std::wstring WindowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The visible top-level window of the process with this title (empty: any),
// with a title bar (the main window) or without (the splash).
inline HWND FindWindowOf(DWORD processId, const std::wstring& title, bool framed = true)
{
    // The callback cannot capture, since EnumWindows takes a plain function pointer; the criteria
    // and the result travel through its LPARAM instead.
    struct Search {
        DWORD processId;
        const std::wstring* title;
        bool framed;
        HWND found;
    } search {processId, &title, framed, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // WS_CAPTION is made of two style bits, one of them the plain border, so both must be
            // set; a mere non-zero test would take a bordered window for a titled one.
            const bool hasTitleBar = (GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
            if (owner == s.processId && IsWindowVisible(window) && hasTitleBar == s.framed
                && (s.title->empty() || WindowText(window) == *s.title)) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Gives null when the time runs out, so callers check the handle before use.
inline HWND WaitForWindow(const Process& process, const std::wstring& title, bool framed = true,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(30000))
{
    HWND found = nullptr;
    WaitFor([&] { return (found = FindWindowOf(process.Id(), title, framed)) != nullptr; }, timeout);
    return found;
}

// Carries no position: the button acts where the pointer is, so ClickAt moves it first.
inline void SendMouse(DWORD flags)
{
    INPUT input {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

inline void ClickAt(POINT point)
{
    SetCursorPos(point.x, point.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
}

// A click at the centre of the window's client area.
inline void ClickInto(HWND window)
{
    RECT client {};
    GetClientRect(window, &client);
    POINT centre {client.right / 2, client.bottom / 2};
    ClientToScreen(window, &centre);
    ClickAt(centre);
}

inline void Click(HWND window, Control control)
{
    // Halves in twips, then divides down to whole pixels. Command5Injecter: (3960 + 547) / 15 =
    // 300 across and (960 + 127) / 15 = 72 down, from the client area's corner.
    POINT point {(control.left + control.width / 2) / TwipsPerPixel, (control.top + control.height / 2) / TwipsPerPixel};
    ClientToScreen(window, &point);
    ClickAt(point);
}

// Presses the keys in order and releases them in reverse (a chord: Ctrl+V).
inline void Chord(std::initializer_list<WORD> keys)
{
    // For Ctrl+V the list becomes Ctrl down, V down, V up, Ctrl up, and goes out in one SendInput
    // call. Each key pressed is also released, so the chord itself holds nothing down.
    std::vector<INPUT> inputs;
    for (const WORD key : keys) {
        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto key = keys.end(); key != keys.begin();) {
        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *--key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

inline bool SetClipboardText(const std::wstring& text)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    // Counts the terminator, which CF_UNICODETEXT requires: "Salut" takes 6 units, 12 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool set = false;
    if (memory != nullptr) {
        std::memcpy(GlobalLock(memory), text.c_str(), bytes);
        GlobalUnlock(memory);
        // Once this succeeds the system owns the block, so it must not be freed here.
        set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    CloseClipboard();
    return set;
}

inline std::optional<std::wstring> ClipboardText()
{
    std::optional<std::wstring> text;
    // Another program may hold the clipboard for a moment; 50 tries 20 ms apart wait about a
    // second.
    for (int attempt = 0; attempt < 50 && !OpenClipboard(nullptr); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Copied while the clipboard is open, because the handle belongs to it and not to the
            // caller. With no text there, the result stays empty.
            text = units;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// Every virtual key that Windows counts as down now (none: the keyboard is as the user left it).
inline std::vector<int> KeysDown()
{
    std::vector<int> down;
    // The high bit means down at this moment; the mask drops the low bit, which does not.
    for (int key = 1; key < 255; ++key)
        if ((GetAsyncKeyState(key) & 0x8000) != 0)
            down.push_back(key);
    return down;
}

// A file that does not exist yet reads as empty, so callers can poll before the first write.
inline std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The lines a receiver wrote, each ended by its Enter.
inline std::vector<std::string> Lines(const std::wstring& path)
{
    std::vector<std::string> lines;
    std::istringstream bytes(ReadFileBytes(path));
    // The final newline adds no entry, but an empty line counts: "a\n\n" gives "a" and "".
    for (std::string line; std::getline(bytes, line);)
        lines.push_back(line);
    return lines;
}

// The window's area on screen as a 24-bit BMP file.
inline bool SaveScreenshot(HWND window, const std::wstring& path)
{
    RECT area {};
    GetWindowRect(window, &area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return false;
    // Copies from the screen, not from the window, so whatever covers the window shows in the
    // picture.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    // GetDIBits needs the bitmap out of any device context, so the old one goes back first.
    SelectObject(memory, old);
    BITMAPINFOHEADER header {};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A positive height asks for rows from the bottom up, the usual order in a BMP file.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and gets 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t {3};
    std::vector<char> pixels(stride * static_cast<std::size_t>(height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file {};
    file.bfType = 0x4D42;
    // The pixels start right after both headers, at 14 + 40 = 54 bytes.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    // Also false when the file could not be opened, as the writes then fail.
    return static_cast<bool>(out);
}

} // namespace glypher::windows_tests
