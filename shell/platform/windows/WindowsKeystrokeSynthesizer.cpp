#include "platform/windows/WindowsKeystrokeSynthesizer.hpp"

#include <windows.h>

#include <array>
#include <iterator>
#include <vector>

namespace glypher::shell::windows {

namespace {

constexpr std::chrono::milliseconds ModifierPoll {10};
constexpr std::array UserModifiers {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN};

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// A surrogate pair makes one character; a lone unit one too.
bool StartsPair(const std::u16string& units, std::size_t i)
{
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
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size != 0 && GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) {
        const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
        const UCHAR count = *GetSidSubAuthorityCount(label->Label.Sid);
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
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return false; // not known: the keys go out, and SendInput says if they were refused
    const std::optional<DWORD> theirs = IntegrityLevel(process);
    CloseHandle(process);
    const std::optional<DWORD> ours = IntegrityLevel(GetCurrentProcess());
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
    return SendInput(count, inputs.data(), sizeof(INPUT)) == count;
}

} // namespace

long long WindowsKeystrokeSynthesizer::CharacterCount(const std::deque<Job>& jobs)
{
    long long count = 0;
    for (const auto& job : jobs)
        for (std::size_t i = 0; !job.enter && i < job.text.size(); i += StartsPair(job.text, i) ? 2U : 1U)
            ++count;
    return count;
}

WindowsKeystrokeSynthesizer::WindowsKeystrokeSynthesizer(WindowsKeystrokeOptions options)
    : options_(options)
{
    worker_ = std::thread([this] { WorkerLoop(); });
}

WindowsKeystrokeSynthesizer::~WindowsKeystrokeSynthesizer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    abort_ = true;
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

bool WindowsKeystrokeSynthesizer::FocusIsOutside(const QList<WId>&)
{
    const HWND foreground = GetForegroundWindow();
    return foreground != nullptr && !OfThisProcess(foreground);
}

bool WindowsKeystrokeSynthesizer::TypeText(const QString& text)
{
    return Queue(Job {text.toStdU16String(), false});
}

bool WindowsKeystrokeSynthesizer::PressEnter() { return Queue(Job {{}, true}); }

void WindowsKeystrokeSynthesizer::SetIdleHandler(std::function<void(const TypingReport&)> handler)
{
    idleReports_.SetHandler(std::move(handler));
}

void WindowsKeystrokeSynthesizer::StopAndRestore()
{
    std::unique_lock lock(mutex_);
    jobs_.clear();
    abort_ = true;
    // Every key went out with its release: once the character under way is
    // sent, nothing is left down.
    idleWake_.wait_for(lock, options_.stopWait, [this] { return !busy_; });
    abort_ = false;
    dropToEnter_ = false;
}

bool WindowsKeystrokeSynthesizer::Queue(Job job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void WindowsKeystrokeSynthesizer::WorkerLoop()
{
    TypingReport pending; // what the sessions since the last idle report did
    // A pass (a text, then its Enter) may reach the worker in two sessions:
    // the window the first began in, which the rest must go to.
    std::optional<quintptr> openPass;
    for (;;) {
        std::deque<Job> jobs;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                break;
            // What is left of a pass that went wrong goes nowhere, its Enter above all.
            while (dropToEnter_ && !jobs_.empty()) {
                dropToEnter_ = !jobs_.front().enter;
                jobs_.pop_front();
            }
            busy_ = true;
            jobs.swap(jobs_);
        }
        const TypingReport session = jobs.empty() ? TypingReport {} : TypeSession(jobs, openPass);
        const bool passLeftOpen = !jobs.empty() && !jobs.back().enter;
        const bool failed = session.problem != TypingProblem::NoProblem;
        if (failed || !passLeftOpen)
            openPass.reset();
        if (pending.problem == TypingProblem::NoProblem)
            pending.problem = session.problem;
        pending.typedCharacters += session.typedCharacters;
        pending.queuedCharacters += session.queuedCharacters;
        bool idle = false;
        {
            std::lock_guard lock(mutex_);
            if (failed) {
                // Nothing more of this run is typed: not into the window that
                // has the foreground now, which the user did not mean.
                pending.queuedCharacters += CharacterCount(jobs_);
                dropToEnter_ = jobs_.empty() ? passLeftOpen : !jobs_.back().enter;
                jobs_.clear();
            }
            busy_ = false;
            idle = jobs_.empty() && !stopping_;
        }
        idleWake_.notify_all();
        if (idle && !jobs.empty()) {
            idleReports_.Post(pending);
            pending = {};
        }
    }
}

bool WindowsKeystrokeSynthesizer::WaitForModifiersReleased()
{
    const auto deadline = std::chrono::steady_clock::now() + options_.modifierReleaseWait;
    for (;;) {
        bool held = false;
        for (const int key : UserModifiers)
            held = held || (GetAsyncKeyState(key) & 0x8000) != 0;
        if (!held)
            return true;
        if (abort_ || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(ModifierPoll);
    }
}

TypingReport WindowsKeystrokeSynthesizer::TypeSession(const std::deque<Job>& jobs, std::optional<quintptr>& openPass)
{
    TypingReport report;
    report.queuedCharacters = CharacterCount(jobs);
    if (!WaitForModifiersReleased()) {
        report.problem = abort_ ? TypingProblem::Interrupted : TypingProblem::ModifierHeld;
        return report;
    }
    // The window in the foreground now gets every key, or the typing stops.
    const HWND target = GetForegroundWindow();
    if (target == nullptr || OfThisProcess(target) || (openPass && reinterpret_cast<quintptr>(target) != *openPass)) {
        report.problem = TypingProblem::FocusMoved;
        return report;
    }
    if (RefusesInjectedKeys(target)) {
        report.problem = TypingProblem::ElevatedWindow;
        return report;
    }
    openPass = reinterpret_cast<quintptr>(target);

    auto nextKeyAt = std::chrono::steady_clock::now();
    bool anyKeySent = false;
    std::vector<INPUT> inputs;
    for (const Job& job : jobs) {
        const std::u16string& units = job.text;
        for (std::size_t i = 0; job.enter ? i < 1 : i < units.size();) {
            if (abort_) {
                report.problem = TypingProblem::Interrupted;
                return report;
            }
            if (GetForegroundWindow() != target) {
                report.problem = TypingProblem::FocusMoved;
                return report;
            }
            inputs.clear();
            const bool astral = !job.enter && StartsPair(units, i);
            if (job.enter) {
                inputs = {VirtualKey(VK_RETURN, true), VirtualKey(VK_RETURN, false)};
            } else {
                const std::size_t count = astral ? 2 : 1;
                for (std::size_t k = 0; k < count; ++k)
                    inputs.push_back(UnicodeKey(units[i + k], true));
                for (std::size_t k = 0; k < count; ++k)
                    inputs.push_back(UnicodeKey(units[i + k], false));
            }
            if (astral && anyKeySent)
                nextKeyAt = std::max(nextKeyAt, std::chrono::steady_clock::now() + options_.aroundAstral);
            std::this_thread::sleep_until(nextKeyAt);
            if (!Send(inputs)) {
                // Blocked (a window of a higher integrity level, the secure desktop).
                report.problem = TypingProblem::ElevatedWindow;
                return report;
            }
            anyKeySent = true;
            if (astral)
                nextKeyAt = std::chrono::steady_clock::now() + options_.aroundAstral;
            i += job.enter ? 1 : (astral ? 2 : 1);
            if (!job.enter)
                ++report.typedCharacters;
        }
    }
    return report;
}

} // namespace glypher::shell::windows
