/*
 * Types queued text and Enter presses into the foreground window with SendInput. TypeText and
 * PressEnter only queue jobs; the worker hands them back in batches to TypeBatch, and TypeSession
 * checks modifiers, target window and integrity level before TypeJob sends anything. Characters
 * outside the BMP may go through the clipboard instead: Paste offers them, the window procedure
 * notes when they are read, and PutClipboardBack restores the earlier text after the batch. What
 * was put back is shared with HeldClipboardText under mutex_.
 */
#include "platform/windows/WindowsKeystrokeSynthesizer.hpp"

#include <windows.h>

#include <array>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace glypher::shell::windows {

namespace {

constexpr std::chrono::milliseconds ModifierPoll {10};
constexpr std::array UserModifiers {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN};

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// A surrogate pair makes one character; a lone unit one too.
bool StartsPair(const std::u16string& units, std::size_t i)
{
    // U+1F600 is D83D DE00: true at its first unit, false at its second. A high surrogate at the
    // very end has no partner and counts alone.
    return IsHighSurrogate(units[i]) && i + 1 < units.size();
}

// The mandatory integrity level of a process (low, medium, high, system);
// none when it cannot be read.
std::optional<DWORD> IntegrityLevel(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return std::nullopt;
    std::optional<DWORD> level;
    DWORD size = 0;
    // This call is meant to fail: with no buffer it only reports the size needed.
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size != 0 && GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
        const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
        const UCHAR count = *GetSidSubAuthorityCount(label->Label.Sid);
        // The last sub-authority of the label's SID is the level, for example 0x2000 for medium
        // and 0x3000 for high.
        if (count > 0)
            level = *GetSidSubAuthority(label->Label.Sid, static_cast<DWORD>(count - 1));
    }
    CloseHandle(token);
    return level;
}

// Windows drops keys injected into a window of a higher integrity level than
// ours (an elevated program), without a word: SendInput still succeeds.
bool RefusesInjectedKeys(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // The limited right is enough to open the token for a query, and is granted for many processes
    // that refuse the full one.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return false; // not known: the keys go out, and SendInput says if they were refused
    const std::optional<DWORD> theirs = IntegrityLevel(process);
    CloseHandle(process);
    const std::optional<DWORD> ours = IntegrityLevel(GetCurrentProcess());
    // Equal levels pass, and so does a level that could not be read: 0x3000 against our 0x2000 is
    // refused, 0x2000 against 0x2000 is not.
    return theirs && ours && *theirs > *ours;
}

bool OfThisProcess(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId == GetCurrentProcessId();
}

INPUT UnicodeKey(char16_t unit, bool down)
{
    INPUT input {};
    input.type = INPUT_KEYBOARD;
    // With KEYEVENTF_UNICODE the unit travels in the scan code field and wVk must stay 0, so the
    // keyboard layout plays no part.
    input.ki.wScan = static_cast<WORD>(unit);
    input.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
    return input;
}

INPUT VirtualKey(WORD key, bool down)
{
    INPUT input {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return input;
}

// One call per character: its press and its release, both units of a pair.
bool Send(std::vector<INPUT>& inputs)
{
    const UINT count = static_cast<UINT>(inputs.size());
    // SendInput returns how many events it inserted; fewer than asked counts as a refusal.
    return SendInput(count, inputs.data(), sizeof(INPUT)) == count;
}

HGLOBAL GlobalText(const std::u16string& text)
{
    // Room for the closing null, which CF_UNICODETEXT needs: "ab" takes 6 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    // The clipboard takes only movable memory, and owns it once SetClipboardData succeeds.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory != nullptr) {
        std::memcpy(GlobalLock(memory), text.c_str(), bytes);
        GlobalUnlock(memory);
    }
    return memory;
}

// Another program may hold the clipboard open for a moment.
bool OpenClipboardSoon(HWND owner)
{
    // 50 tries, 10 ms apart: about half a second before giving up.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OpenClipboard(owner))
            return true;
        Sleep(10);
    }
    return false;
}

} // namespace

// The clipboard owner of the typing thread: renders the pasted run when the
// window that pastes asks for it.
LRESULT CALLBACK WindowsKeystrokeSynthesizer::ClipboardOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null while CreateWindowExW is still running, as ClipboardOwner stores the pointer
    // afterwards; those first messages get the default handling.
    auto* self = reinterpret_cast<WindowsKeystrokeSynthesizer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The program asking for the text has the clipboard open already, so it must not be opened
    // here. Setting pasteRead_ is what ends the wait in Paste.
    if (self != nullptr && message == WM_RENDERFORMAT && wParam == CF_UNICODETEXT && self->pasting_) {
        if (HGLOBAL memory = GlobalText(*self->pasting_); memory != nullptr && SetClipboardData(CF_UNICODETEXT, memory))
            self->pasteRead_ = true;
        return 0;
    }
    // Sent when the owner window goes while its text is still unrendered. Here the clipboard must
    // be opened first, and another program may have taken it over by then, hence the look at the
    // owner.
    if (self != nullptr && message == WM_RENDERALLFORMATS && self->pasting_ && OpenClipboard(window)) {
        if (GetClipboardOwner() == window)
            SetClipboardData(CF_UNICODETEXT, GlobalText(*self->pasting_));
        CloseClipboard();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Makes the message-only window at the first paste and keeps it for later ones. Windows delivers
// its messages to the thread that created it, so that same thread has to pump them, as Paste does.
HWND WindowsKeystrokeSynthesizer::ClipboardOwner()
{
    if (clipboardOwner_ != nullptr)
        return static_cast<HWND>(clipboardOwner_);
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = ClipboardOwnerProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"GlypherPastedText";
    RegisterClassW(&windowClass); // fails harmlessly when a typist before this one did it
    const HWND owner = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       windowClass.hInstance, nullptr);
    if (owner != nullptr)
        SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    clipboardOwner_ = owner;
    return owner;
}

// Offers the run on the clipboard without its data, presses Ctrl+V and waits until the data is
// asked for. True means that the text was requested, not merely that the keys went out.
bool WindowsKeystrokeSynthesizer::Paste(const std::u16string& run)
{
    const HWND owner = ClipboardOwner();
    if (owner == nullptr)
        return false;
    if (!OpenClipboardSoon(owner))
        return false;
    // Only the first paste of a session saves the text; a later one would find our own run there.
    // With no text on the clipboard clipboardBefore_ stays empty.
    if (!pasted_) {
        // The result, most of the time: it goes back once the text is typed.
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* units = static_cast<const char16_t*>(GlobalLock(data))) {
                clipboardBefore_ = std::u16string(units);
                GlobalUnlock(data);
            }
        }
        pasted_ = true;
    }
    // This also makes our window the clipboard's owner, which is the one asked to render, so it
    // has to come before SetClipboardData.
    EmptyClipboard();
    pasting_ = run;
    // Cleared before the keys go out, so that a read of the previous run cannot pass for this one.
    pasteRead_ = false;
    SetClipboardData(CF_UNICODETEXT, nullptr); // rendered when asked: that tells the paste was read
    CloseClipboard();
    std::vector<INPUT> keys {VirtualKey(VK_CONTROL, true), VirtualKey('V', true), VirtualKey('V', false),
                             VirtualKey(VK_CONTROL, false)};
    if (!Send(keys))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + options_.pasteWait;
    while (!pasteRead_ && !worker_.Aborted() && std::chrono::steady_clock::now() < deadline) {
        // Wakes for a message or after 10 ms, so an abort or the deadline is noticed soon. The
        // pump below is what lets ClipboardOwnerProc run; without it the pasting window would wait
        // for its text.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    return pasteRead_;
}

// Ends the pasting of a session: the saved text returns to the clipboard, or it is left empty if
// there was none. The flags are cleared first, so that the next session saves the clipboard anew.
void WindowsKeystrokeSynthesizer::PutClipboardBack()
{
    const auto owner = static_cast<HWND>(clipboardOwner_);
    pasted_ = false;
    pasting_.reset();
    if (!OpenClipboardSoon(owner))
        return;
    EmptyClipboard();
    if (clipboardBefore_)
        SetClipboardData(CF_UNICODETEXT, GlobalText(*clipboardBefore_));
    CloseClipboard();
    std::lock_guard lock(mutex_);
    putBack_ = clipboardBefore_ ? std::optional(QString::fromStdU16String(*clipboardBefore_)) : std::nullopt;
    // Windows changes this number with each change of the clipboard. Taken after our own write, it
    // lets HeldClipboardText tell whether the text put back is still there.
    putBackSequence_ = GetClipboardSequenceNumber();
    clipboardBefore_.reset();
}

std::optional<QString> WindowsKeystrokeSynthesizer::HeldClipboardText()
{
    std::lock_guard lock(mutex_);
    // Any later change, even to the same text, gives another number, and the answer is then none.
    if (putBack_ && GetClipboardSequenceNumber() == putBackSequence_)
        return putBack_;
    return std::nullopt;
}

// Counts as TypeJob does, so a session typed to its end reports equal numbers: "a" and U+1F600 are
// three units but two characters. An Enter counts as none.
long long WindowsKeystrokeSynthesizer::Characters(const Job& job) const
{
    long long count = 0;
    for (std::size_t i = 0; !job.enter && i < job.text.size(); i += StartsPair(job.text, i) ? 2U : 1U)
        ++count;
    return count;
}

WindowsKeystrokeSynthesizer::WindowsKeystrokeSynthesizer(WindowsKeystrokeOptions options)
    : options_(options)
    , worker_(*this, TypingWorkerOptions {.enterWait = std::chrono::milliseconds(0),
                                          .stopWait = options.stopWait,
                                          .idlePoll = std::chrono::milliseconds(100),
                                          .reportStoppedRun = true})
{
    // Started in the body, when all members are constructed, because the worker calls back into
    // this object.
    worker_.Start();
}

WindowsKeystrokeSynthesizer::~WindowsKeystrokeSynthesizer() = default;

bool WindowsKeystrokeSynthesizer::FocusIsOutside(const QList<WId>&)
{
    // The window list is not needed, as the process id tells our windows from others. No
    // foreground window, which can happen while the activation changes, counts as not outside.
    const HWND foreground = GetForegroundWindow();
    return foreground != nullptr && !OfThisProcess(foreground);
}

bool WindowsKeystrokeSynthesizer::TypeText(const QString& text)
{
    // True only says that the text was queued; how the typing went is in the report of TypeBatch.
    worker_.Queue(Job {text.toStdU16String(), false});
    return true;
}

bool WindowsKeystrokeSynthesizer::PressEnter()
{
    worker_.Queue(Job {{}, true});
    return true;
}

TypingReport WindowsKeystrokeSynthesizer::TypeBatch(const Jobs& jobs)
{
    // Empty when a stop took what was queued.
    const TypingReport report = jobs.empty() ? TypingReport {} : TypeSession(jobs);
    // A batch that ends in text leaves the pass open, and the next batch must then find the same
    // window in front. With "Hel" in one batch and "lo" plus Enter in the next, both go to one
    // window, and after the Enter any window may be the target.
    const bool passLeftOpen = !jobs.empty() && !jobs.back().enter;
    if (report.problem != TypingEnd::Completed || !passLeftOpen)
        openPass_.reset();
    return report;
}

void WindowsKeystrokeSynthesizer::Finish()
{
    // DestroyWindow works only on the thread that created the window, so this has to run on the
    // thread that pasted.
    if (clipboardOwner_ != nullptr)
        DestroyWindow(static_cast<HWND>(clipboardOwner_));
}

// A Ctrl or Alt still held by the user would turn the typed keys into shortcuts. The keys are
// looked at before the deadline, so there is one look even with a wait of zero.
bool WindowsKeystrokeSynthesizer::WaitForModifiersReleased()
{
    const auto deadline = std::chrono::steady_clock::now() + options_.modifierReleaseWait;
    for (;;) {
        bool held = false;
        // The top bit means down at this moment.
        for (const int key : UserModifiers)
            held = held || (GetAsyncKeyState(key) & 0x8000) != 0;
        if (!held)
            return true;
        if (worker_.Aborted() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(ModifierPoll);
    }
}

TypingReport WindowsKeystrokeSynthesizer::TypeSession(const Jobs& jobs)
{
    TypingReport report;
    // Counted before the checks, so that a report of a refused session also tells how much was
    // queued.
    for (const Job& job : jobs)
        report.queuedCharacters += Characters(job);
    if (!WaitForModifiersReleased()) {
        report.problem = worker_.Aborted() ? TypingEnd::Interrupted : TypingEnd::ModifierHeld;
        return report;
    }
    // The window in the foreground now gets every key, or the typing stops.
    const HWND target = GetForegroundWindow();
    if (target == nullptr || OfThisProcess(target) || (openPass_ && reinterpret_cast<quintptr>(target) != *openPass_)) {
        report.problem = TypingEnd::FocusMoved;
        return report;
    }
    if (RefusesInjectedKeys(target)) {
        report.problem = TypingEnd::ElevatedWindow;
        return report;
    }
    // Remembered only once the checks have passed; TypeBatch forgets it again after an Enter or a
    // problem.
    openPass_ = reinterpret_cast<quintptr>(target);
    // Outside the BMP, Qt windows get pastes.
    wchar_t className[64] {};
    GetClassNameW(target, className, 64);
    // If the class name cannot be read the buffer stays empty, and the window is not taken for
    // Qt's.
    const bool pasteAstral = options_.pasteAstralIntoQt && std::wstring_view(className).substr(0, 2) == L"Qt";
    for (const Job& job : jobs) {
        // The count goes in by reference, so the characters typed before a stop stay in the
        // report.
        report.problem = TypeJob(job, target, pasteAstral, report.typedCharacters);
        if (report.problem != TypingEnd::Completed)
            break;
    }
    // Also reached when a job failed, so an interrupted session still gives the clipboard back.
    if (pasted_)
        PutClipboardBack();
    return report;
}

// Looked at before each character or run of pastes, so at most one of them goes out after the
// focus moves. An abort is reported ahead of a moved focus.
TypingEnd WindowsKeystrokeSynthesizer::Stopped(HWND target) const
{
    if (worker_.Aborted())
        return TypingEnd::Interrupted;
    if (GetForegroundWindow() != target)
        return TypingEnd::FocusMoved;
    return TypingEnd::Completed;
}

TypingEnd WindowsKeystrokeSynthesizer::TypeJob(const Job& job, HWND target, bool pasteAstral, long long& typed)
{
    if (job.enter) {
        if (const TypingEnd problem = Stopped(target); problem != TypingEnd::Completed)
            return problem;
        std::vector<INPUT> inputs {VirtualKey(VK_RETURN, true), VirtualKey(VK_RETURN, false)};
        return Send(inputs) ? TypingEnd::Completed : TypingEnd::ElevatedWindow;
    }
    const std::u16string& units = job.text;
    std::vector<INPUT> inputs;
    for (std::size_t i = 0; i < units.size();) {
        if (const TypingEnd problem = Stopped(target); problem != TypingEnd::Completed)
            return problem;
        if (pasteAstral && StartsPair(units, i)) {
            std::size_t end = i;
            long long characters = 0;
            // Neighbouring pairs share one paste: three emoji of two units each make a run of 6
            // units, and typed grows by 3 once it was read.
            for (; end < units.size() && StartsPair(units, end); end += 2)
                ++characters;
            if (!Paste(units.substr(i, end - i)))
                return TypingEnd::PasteNotTaken;
            typed += characters;
            i = end;
            continue;
        }
        const std::size_t count = StartsPair(units, i) ? 2 : 1;
        inputs.clear();
        // Both presses come before both releases, so the halves of a pair reach the window next to
        // each other: for D83D DE00 two downs, then two ups.
        for (std::size_t k = 0; k < count; ++k)
            inputs.push_back(UnicodeKey(units[i + k], true));
        for (std::size_t k = 0; k < count; ++k)
            inputs.push_back(UnicodeKey(units[i + k], false));
        // Refused: a window of a higher integrity level, the secure desktop.
        if (!Send(inputs))
            return TypingEnd::ElevatedWindow;
        i += count;
        ++typed;
    }
    return TypingEnd::Completed;
}

} // namespace glypher::shell::windows
