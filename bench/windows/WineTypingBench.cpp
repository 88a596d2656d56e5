// glypher-wine-typing-bench: how fast glypher.exe types under Wine, beside a
// plain SendInput baseline. The text: 500 mixed characters (accents, symbols,
// CJK, emoji), and its Enter, into a Win32 EDIT control and a Qt line edit.
//   baseline  every UTF-16 unit as a Unicode key, the whole text and its
//             Enter in one SendInput call, with no check of any kind;
//   glypher   the result box holds the text, Injecter is clicked: the time
//             from the click to the line in the receiver (minimising, the
//             focus handed back, the checks, Qt's pasted emoji included).
// Each figure is the median of RUNS runs; a run counts only when the line
// arrived exact. Run by bench/windows/run.sh with the variables of
// tests/windows/run.sh set.
#include <algorithm>
#include <cstdio>

#include "WineDesktop.hpp"

using namespace glypher::windows_tests;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Runs = 5;

std::wstring MixedText()
{
    const std::wstring piece = L"><((((°> Ça ¦ ś ∂ € 😀 naïve café ẞ ﬁ 日本語 👍🏽 «» “q” — … ½ ™ © 𝔘 Salut à tous ";
    std::wstring text;
    std::size_t characters = 0;
    for (std::size_t i = 0; characters < 500; i = (i + 1) % piece.size()) {
        text += piece[i];
        if (piece[i] >= 0xD800 && piece[i] <= 0xDBFF)
            text += piece[++i];
        ++characters;
    }
    return text;
}

std::wstring OutPath(const std::wstring& name) { return Environment(L"GLYPHER_TEST_OUT") + L"\\" + name; }

struct Receiver {
    Receiver(const wchar_t* program, const std::wstring& name)
        : file(OutPath(name + L".txt"))
        , process(Quoted(Environment(program)) + L" " + Quoted(file) + L" " + Quoted(name) + L" 0")
    {
        DeleteFileW(file.c_str());
        window = WaitForWindow(process, name);
        WaitFor([this] { return GetForegroundWindow() == window; }, 5s);
    }
    std::wstring file;
    Process process;
    HWND window = nullptr;
};

bool Focus(HWND window, const std::function<void()>& click)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        click();
        if (WaitFor([window] { return GetForegroundWindow() == window; }, 1s))
            return true;
    }
    return false;
}

// Milliseconds until the receiver's next line, or -1 when it was not the text.
double UntilLine(const Receiver& receiver, std::size_t lines, const std::wstring& text, Clock::time_point start)
{
    if (!WaitFor([&] { return Lines(receiver.file).size() > lines; }, 15s, 1ms)) {
        std::fprintf(stderr, "no line in 15 s\n");
        return -1;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (Lines(receiver.file).back() == Utf8(text))
        return ms;
    std::fprintf(stderr, "not exact: %s\n", Lines(receiver.file).back().c_str());
    return -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void Report(const char* what, const char* receiver, const std::vector<double>& ms, std::size_t characters, int exact)
{
    const double median = Median(ms);
    std::printf("| %-8s | %-9s | %d of %d | %8.0f | %8.0f |\n", what, receiver, exact, Runs, median,
                median > 0 ? static_cast<double>(characters) * 1000.0 / median : 0.0);
    std::fflush(stdout);
}

void Bench(const wchar_t* program, const char* name)
{
    const std::wstring text = MixedText();
    Receiver receiver(program, std::wstring(L"bench-") + Wide(name));
    std::vector<double> baseline, tool;
    int baselineExact = 0, toolExact = 0;
    std::size_t lines = 0;
    // The tool first: the baseline may leave the receiver behind.
    Process glypher(Quoted(Environment(L"GLYPHER_EXE")));
    const HWND window = WaitForWindow(glypher, ToolTitle);
    WaitFor([window] { return GetForegroundWindow() == window; }, 5s);
    std::this_thread::sleep_for(300ms);
    for (int run = 0; run < Runs; ++run) {
        if (IsIconic(window)) {
            ShowWindow(window, SW_RESTORE);
            WaitFor([window] { return !IsIconic(window); }, 3s);
            std::this_thread::sleep_for(200ms);
        }
        if (!Focus(receiver.window, [&] { ClickInto(receiver.window); }) || !Focus(window, [&] { Click(window, Text2); })) {
            std::fprintf(stderr, "glypher: the focus did not move as clicked\n");
            continue;
        }
        SetClipboardText(text);
        Chord({VK_CONTROL, 'A'});
        Chord({VK_CONTROL, 'V'});
        std::this_thread::sleep_for(300ms);
        const auto start = Clock::now();
        Click(window, Command5Injecter);
        const double ms = UntilLine(receiver, lines, L" " + text, start);
        lines = Lines(receiver.file).size();
        if (ms > 0) {
            tool.push_back(ms);
            ++toolExact;
        }
    }
    // The baseline.
    for (int run = 0; run < Runs; ++run) {
        if (!Focus(receiver.window, [&] { ClickInto(receiver.window); })) {
            std::fprintf(stderr, "baseline: the receiver did not take the focus\n");
            continue;
        }
        std::this_thread::sleep_for(200ms);
        std::vector<INPUT> inputs;
        for (const wchar_t unit : text)
            for (const bool down : {true, false}) {
                INPUT input {};
                input.type = INPUT_KEYBOARD;
                input.ki.wScan = unit;
                input.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
                inputs.push_back(input);
            }
        for (const bool down : {true, false}) {
            INPUT input {};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = VK_RETURN;
            input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
            inputs.push_back(input);
        }
        const auto start = Clock::now();
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        const double ms = UntilLine(receiver, lines++, text, start);
        lines = Lines(receiver.file).size();
        if (ms > 0) {
            baseline.push_back(ms);
            ++baselineExact;
        }
    }
    Report("baseline", name, baseline, 500, baselineExact);
    Report("glypher", name, tool, 501, toolExact);
}

} // namespace

int main()
{
    std::printf("| typist   | receiver  | exact  | ms (med) | chars/s  |\n|---|---|---|---|---|\n");
    Bench(L"GLYPHER_EDIT_RECEIVER", "EDIT");
    Bench(L"GLYPHER_QT_RECEIVER", "Qt");
    return 0;
}
