// The real glypher.exe under Wine, typing into a Win32 EDIT control and a Qt
// line edit as a user would drive it: the result is pasted into its box (or
// made by a button), Injecter clicked, and the receiver's lines read back.
// Also: a focus move mid-typing stops with no Enter; a close and a kill
// mid-typing leave no key down; the result stays on the clipboard after the
// close (this process keeps the Wine session alive meanwhile, as a desktop
// does); the splash and the main window are saved for a look.
// Started by tests/windows/run.sh with GLYPHER_EXE, GLYPHER_EDIT_RECEIVER,
// GLYPHER_QT_RECEIVER and GLYPHER_TEST_OUT (a folder) set.
#include <gtest/gtest.h>

#include "WineDesktop.hpp"

namespace glypher::windows_tests {
namespace {

using namespace std::chrono_literals;

std::wstring OutPath(const std::wstring& name) { return Environment(L"GLYPHER_TEST_OUT") + L"\\" + name; }

// A receiver program and the file its lines go to.
struct Receiver {
    // `top`: where its window goes on the screen (the EDIT receiver's).
    Receiver(const wchar_t* program, const std::wstring& name, int top = 0)
        : file(OutPath(name + L".txt"))
        , title(name)
        , process(Quoted(Environment(program)) + L" " + Quoted(file) + L" " + Quoted(name) + L" "
                  + std::to_wstring(top))
    {
        DeleteFileW(file.c_str());
        window = WaitForWindow(process, title);
        // Up once it has the keyboard, as a program just started does.
        WaitFor([this] { return GetForegroundWindow() == window; }, 5s);
    }

    // What the field holds now (EDIT only: a Qt field is no window of its own).
    std::size_t FieldLength() const
    {
        const HWND edit = FindWindowExW(window, nullptr, L"EDIT", nullptr);
        return edit == nullptr ? 0 : static_cast<std::size_t>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    }

    std::wstring file;
    std::wstring title;
    Process process;
    HWND window = nullptr;
};

class Tool {
public:
    Tool() : process_(Quoted(Environment(L"GLYPHER_EXE")))
    {
        window_ = WaitForWindow(process_, ToolTitle);
        // The window manager gives a new window the focus a moment after it
        // shows: a click elsewhere before that would be undone.
        WaitFor([this] { return GetForegroundWindow() == window_; }, 5s);
        std::this_thread::sleep_for(300ms);
    }

    HWND Window() const { return window_; }
    const Process& Proc() const { return process_; }

    // The user comes from `receiver`, puts `text` into the result box and clicks Injecter.
    void Inject(const Receiver& receiver, const std::wstring& text)
    {
        PutResult(receiver, text);
        Click(window_, Command5Injecter);
    }

    void PutResult(const Receiver& receiver, const std::wstring& text)
    {
        ComeFrom(receiver);
        ASSERT_TRUE(SetClipboardText(text));
        Chord({VK_CONTROL, 'A'});
        Chord({VK_CONTROL, 'V'});
        std::this_thread::sleep_for(150ms);
    }

    // The user clicked into the receiver, then into the result box. (Under
    // Wine SetForegroundWindow does not move the X focus: the window manager
    // gives it back to the window it last chose.)
    void ComeFrom(const Receiver& receiver)
    {
        if (IsIconic(window_)) {
            ShowWindow(window_, SW_RESTORE);
            ASSERT_TRUE(WaitFor([this] { return !IsIconic(window_); }, 3s));
            std::this_thread::sleep_for(200ms);
        }
        // A click the window manager undoes at once: a user clicks again.
        bool active = false;
        for (int attempt = 0; attempt < 3 && !active; ++attempt) {
            ClickInto(receiver.window);
            active = WaitFor([&] { return GetForegroundWindow() == receiver.window; }, 1s);
        }
        ASSERT_TRUE(active) << "the receiver did not take the focus";
        active = false;
        for (int attempt = 0; attempt < 3 && !active; ++attempt) {
            Click(window_, Text2);
            active = WaitFor([this] { return GetForegroundWindow() == window_; }, 1s);
        }
        ASSERT_TRUE(active) << "the tool did not take the focus";
    }

    void Close() const { PostMessageW(window_, WM_CLOSE, 0, 0); }

private:
    Process process_;
    HWND window_ = nullptr;
};

bool LineArrives(const Receiver& receiver, std::size_t count, std::chrono::milliseconds timeout = 30s)
{
    return WaitFor([&] { return Lines(receiver.file).size() >= count; }, timeout);
}

struct TypingCase {
    const char* name;
    std::wstring text;
};

std::wstring LongMixedText()
{
    const std::wstring piece = L"><((((°> Ça ¦ ś ∂ € 😀 naïve café ẞ ﬁ 日本語 👍🏽 👨‍👩‍👧 «» “q” — … ½ ™ © 𝔘 +^%~(){}[] ";
    std::wstring text;
    while (text.size() < 500)
        text += piece;
    return text;
}

const std::vector<TypingCase>& TypingCases()
{
    static const std::vector<TypingCase> cases {
        {"waves", L"><((((°> Salut <°))))><"},
        {"smileys", L"¨¨°º©o¿,,¿o©º°¨¨°º© [O)4 Salut [O)4 ©º°¨¨°º©o¿,,¿o©º°¨¨"},
        {"look_alikes", L"Tr@n$£4t€ ¦ ś ∂ ẞ ﬁ"},
        {"key_notation", L"+^%~(){}[] a+b=c"},
        {"emoji", L"😀 👍🏽 👨‍👩‍👧 𝔘😀😀 x😀y"},
        {"long_mixed", LongMixedText()},
    };
    return cases;
}

class TypedExactly : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(TypedExactly, EveryCaseWithItsEnter)
{
    Receiver receiver(GetParam(), std::wstring(L"receiver-") + (GetParam()[8] == L'E' ? L"edit" : L"qt"));
    ASSERT_NE(receiver.window, nullptr);
    Tool tool;
    ASSERT_NE(tool.Window(), nullptr);
    std::size_t lines = 0;
    for (const TypingCase& c : TypingCases()) {
        SCOPED_TRACE(c.name);
        tool.Inject(receiver, c.text);
        ASSERT_TRUE(LineArrives(receiver, ++lines)) << "no Enter reached the receiver";
        EXPECT_EQ(Lines(receiver.file).back(), Utf8(L" " + c.text));
    }
    EXPECT_EQ(Lines(receiver.file).size(), TypingCases().size());
}

INSTANTIATE_TEST_SUITE_P(Receivers, TypedExactly, ::testing::Values(L"GLYPHER_EDIT_RECEIVER", L"GLYPHER_QT_RECEIVER"),
                         [](const auto& param) { return param.index == 0 ? "Win32Edit" : "QtLineEdit"; });

TEST(Tool, SplashThenMainWindow)
{
    Process tool(Quoted(Environment(L"GLYPHER_EXE")));
    // The splash: the tool's first window, with no title bar.
    const HWND splash = WaitForWindow(tool, L"", false);
    ASSERT_NE(splash, nullptr);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(SaveScreenshot(splash, OutPath(L"windows-splash.bmp")));
    const HWND main = WaitForWindow(tool, ToolTitle);
    ASSERT_NE(main, nullptr);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(SaveScreenshot(main, OutPath(L"windows-main.bmp")));
    // Centred on the screen, frame included.
    RECT frame {};
    GetWindowRect(main, &frame);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_NEAR((frame.left + frame.right) / 2, screenWidth / 2, 8);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, screenHeight / 2, 40);
}

TEST(Tool, DecoratedResultTypedAndPasteableAfterTheClose)
{
    Receiver receiver(L"GLYPHER_EDIT_RECEIVER", L"receiver-decorated");
    Tool tool;
    ASSERT_NE(tool.Window(), nullptr);
    // The message, then "Ajouter vagues": the result goes to the clipboard at once.
    tool.ComeFrom(receiver);
    Click(tool.Window(), Text1);
    ASSERT_TRUE(SetClipboardText(L"Salut"));
    Chord({VK_CONTROL, 'V'});
    std::this_thread::sleep_for(150ms);
    Click(tool.Window(), Command3Waves);
    std::optional<std::wstring> result;
    ASSERT_TRUE(WaitFor(
        [&] {
            result = ClipboardText();
            return result && *result != L"Salut" && result->find(L" Salut ") != std::wstring::npos;
        },
        5s));
    Click(tool.Window(), Command5Injecter);
    ASSERT_TRUE(LineArrives(receiver, 1));
    EXPECT_EQ(Lines(receiver.file).back(), Utf8(L" " + *result));

    tool.Close();
    ASSERT_TRUE(tool.Proc().WaitForExit(10s));
    // Gone with its process unless it was handed to Windows.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(ClipboardText(), result);
    std::ofstream(OutPath(L"clipboard-after-close.txt").c_str(), std::ios::binary) << Utf8(*result);
}

// The makers' link goes to the system's URL handler (under Wine: winebrowser,
// which hands it to the desktop's xdg-open; run.sh puts a recording one first
// on the PATH).
TEST(Tool, MakersLinkOpensTheDefaultBrowser)
{
    const std::wstring record = OutPath(L"browser.txt");
    DeleteFileW(record.c_str());
    Tool tool;
    ASSERT_NE(tool.Window(), nullptr);
    Click(tool.Window(), Label1MakersLink);
    ASSERT_TRUE(WaitFor([&] { return !ReadFileBytes(record).empty(); }, 15s)) << "no browser was started";
    EXPECT_EQ(ReadFileBytes(record), "https://glypher.invalid/\n");
}

// A long text, and what happens when something comes between it and its Enter.
class MidTyping : public ::testing::Test {
protected:
    void StartLongText()
    {
        ASSERT_NE(receiver_.window, nullptr);
        ASSERT_NE(tool_.Window(), nullptr);
        std::wstring text;
        while (text.size() < 3000)
            text += L"abcdefghij ÀÉÎÕÜ ";
        total_ = text.size();
        tool_.Inject(receiver_, text);
        ASSERT_TRUE(WaitFor([this] { return receiver_.FieldLength() > 100; }, 10s)) << "typing never began";
    }

    // The field stops growing: nothing is typed any more.
    bool TypingStopped()
    {
        std::size_t before = receiver_.FieldLength();
        return WaitFor(
            [&] {
                std::this_thread::sleep_for(300ms);
                const std::size_t now = receiver_.FieldLength();
                const bool still = now == before;
                before = now;
                return still;
            },
            10s, 0ms);
    }

    Receiver receiver_ {L"GLYPHER_EDIT_RECEIVER", L"receiver-mid-typing"};
    Tool tool_;
    std::size_t total_ = 0;
};

TEST_F(MidTyping, FocusMoveStopsWithNoEnter)
{
    Receiver other(L"GLYPHER_EDIT_RECEIVER", L"receiver-other", 600);
    ASSERT_NE(other.window, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartLongText());
    ClickInto(other.window);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == other.window; }, 3s));
    ASSERT_TRUE(TypingStopped());
    EXPECT_LT(receiver_.FieldLength(), total_);
    EXPECT_LE(other.FieldLength(), 1U) << "the keys went on into the other window";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(Lines(receiver_.file).empty()) << "an Enter reached the first window";
    EXPECT_TRUE(Lines(other.file).empty()) << "an Enter reached the other window";
    EXPECT_TRUE(KeysDown().empty());
}

TEST_F(MidTyping, CloseLeavesNoKeyDown)
{
    ASSERT_NO_FATAL_FAILURE(StartLongText());
    tool_.Close();
    ASSERT_TRUE(tool_.Proc().WaitForExit(10s));
    ASSERT_TRUE(TypingStopped());
    EXPECT_LT(receiver_.FieldLength(), total_);
    EXPECT_TRUE(Lines(receiver_.file).empty()) << "an Enter went out after the close";
    EXPECT_EQ(KeysDown(), std::vector<int> {});
}

TEST_F(MidTyping, KillLeavesNoKeyDown)
{
    ASSERT_NO_FATAL_FAILURE(StartLongText());
    tool_.Proc().Kill();
    ASSERT_TRUE(tool_.Proc().WaitForExit(10s));
    ASSERT_TRUE(TypingStopped());
    EXPECT_LT(receiver_.FieldLength(), total_);
    EXPECT_TRUE(Lines(receiver_.file).empty());
    // Windows puts the events of one SendInput call into the input stream
    // together; Wine sends them one by one, so a kill between a character's
    // press and release leaves VK_PACKET, the stand-in key of Unicode input
    // (no key a user presses, no modifier), counted as down. Any other key
    // down is a fault.
    std::vector<int> down = KeysDown();
    std::erase(down, VK_PACKET);
    EXPECT_EQ(down, std::vector<int> {});
}

} // namespace
} // namespace glypher::windows_tests
