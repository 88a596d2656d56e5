// The real glypher-cli binary: exit statuses, what goes to which stream, and
// the bad days of its streams (a full disk, closed descriptors, a directory or
// an endless device as input, a broken pipe) and its peak memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef GLYPHER_CLI_PATH
#error "GLYPHER_CLI_PATH must name the glypher-cli binary"
#endif

#if defined(__SANITIZE_ADDRESS__)
// Either branch may define this, since a compiler announces AddressSanitizer by a macro or through
// a feature test. Run then swaps the child's address-space limit for sanitizer options.
#define GLYPHER_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in its own nested #if because a preprocessor without __has_feature could
// not parse the call, even behind a defined() check on the same line.
#define GLYPHER_TEST_ASAN 1
#endif
#endif

extern char** environ;

namespace {

// Where one standard stream of the child comes from or goes to.
struct Redirect {
    enum Kind {
        TestFile,   // the test's own file: the input given, or the output captured
        Path,       // a path opened as it is: /dev/full, /dev/zero, a directory
        Closed,     // the descriptor is closed (<&-, >&-)
        BrokenPipe, // a pipe whose reading end is already closed
    };
    // The default lets an empty {} in a test table mean the test's own file.
    Kind kind = TestFile;
    std::string path;
};

// The enumerators are scoped inside Redirect, so these constants can reuse their names.
const Redirect Closed {Redirect::Closed, {}};
const Redirect BrokenPipe {Redirect::BrokenPipe, {}};
Redirect OpenPath(const std::string& path) { return {Redirect::Path, path}; }

// A default Launch reads the input from a file, captures both outputs and leaves SIGPIPE at its
// default action.
struct Launch {
    std::vector<std::string> arguments;
    // Run writes this to the input file every time, but the child sees it only when in is a
    // TestFile.
    std::string input;
    Redirect in;
    Redirect out;
    Redirect err;
    bool ignoreSigpipe = false;
};

// When Run cannot start a child it returns this as initialised: status -1 with signal 0. A child
// killed by a signal also has status -1, but its signal is nonzero. Both texts stay empty for
// streams that were not captured.
struct Process {
    int status = -1; // the exit status, or -1 when a signal ended it
    int signal = 0;
    std::string out;
    std::string err;
    long maxRssKiB = 0;
};

// Binary mode keeps the child's bytes exact. A file that cannot be opened reads as an empty
// string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The newline must be there and must be the last character: "a\n" passes, while "", "a" and
// "a\nb\n" do not.
bool OneLine(const std::string& text)
{
    return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

// A sanitized child ignores address-space limits (its shadow memory is huge),
// so it gets the sanitizer's own RSS limit instead.
constexpr rlim_t ChildMemoryLimit = rlim_t {1} << 30;

// Each test gets a fresh directory of its own, so tests running in parallel never share the input
// and output files.
class CliProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/glypher-cli-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so the files go first. The names must match those
        // Run creates; one that was never created is simply not removed.
        for (const char* name : {"/in", "/out", "/err"})
            std::remove((dir_ + name).c_str());
        rmdir(dir_.c_str());
    }

    Process Spawn(const std::vector<std::string>& arguments, const std::string& input = "")
    {
        Launch launch;
        launch.arguments = arguments;
        launch.input = input;
        return Run(launch);
    }

    // fork and exec rather than posix_spawn: the child's memory is limited,
    // and wait4 reports its peak resident size.
    Process Run(const Launch& launch)
    {
        // The temporary stream is flushed and closed at the end of this statement, so the whole
        // input is on disk before it is opened for the child.
        std::ofstream(dir_ + "/in", std::ios::binary) << launch.input;
        std::vector<std::string> words {GLYPHER_CLI_PATH};
        words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
        // These pointers lead into the strings of words, so words must be complete before this
        // loop and stay unchanged until execve.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The parent's ASAN_OPTIONS is left out so that a sanitized build can add a single merged
        // entry. Searching backwards from position 0 matches only at the start of the variable.
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::string(*variable).rfind("ASAN_OPTIONS=", 0) != 0)
                variables.emplace_back(*variable);
        }
#ifdef GLYPHER_TEST_ASAN
        // Freed memory waits in the sanitizer's quarantine (256 MB by default),
        // which would count as memory the child holds.
        const char* asanOptions = std::getenv("ASAN_OPTIONS");
        // Inherited options stay in front, joined by a colon only if there are some: "a=1" becomes
        // "a=1:quarantine_size_mb=8:hard_rss_limit_mb=1024", since 2^30 bytes shifted right by 20
        // is 1024 MB.
        variables.push_back("ASAN_OPTIONS=" + std::string(asanOptions ? asanOptions : "")
                            + (asanOptions && *asanOptions ? ":" : "") + "quarantine_size_mb=8:hard_rss_limit_mb="
                            + std::to_string(ChildMemoryLimit >> 20));
#endif
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        // Every source is opened in the parent, above the standard descriptors.
        const Redirect* redirects[] = {&launch.in, &launch.out, &launch.err};
        const char* testFiles[] = {"/in", "/out", "/err"};
        // An entry still at -1 when the child starts tells it to close that descriptor.
        int sources[3] = {-1, -1, -1};
        for (int fd = 0; fd < 3; ++fd) {
            const Redirect& r = *redirects[fd];
            // Truncation matters when a test calls Run more than once: without it, the tail of a
            // longer earlier output would survive in the file.
            const int flags = fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
            int opened = -1;
            if (r.kind == Redirect::TestFile) {
                opened = open((dir_ + testFiles[fd]).c_str(), flags | O_CLOEXEC, 0600);
            } else if (r.kind == Redirect::Path) {
                // No O_CREAT here, so a mistyped path fails the test instead of leaving a new file
                // behind. A directory opens for reading without error; the failure comes only at
                // the child's first read.
                opened = open(r.path.c_str(), (fd == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
            } else if (r.kind == Redirect::BrokenPipe) {
                int ends[2];
                if (pipe2(ends, O_CLOEXEC) == 0) {
                    // For an output the reading end goes, so a write raises SIGPIPE or fails with
                    // EPIPE. For an input the writing end goes, which gives an immediate end of
                    // file.
                    close(fd == 0 ? ends[1] : ends[0]);
                    opened = fd == 0 ? ends[0] : ends[1];
                }
            }
            if (r.kind != Redirect::Closed) {
                // Duplicating to 10 or above keeps sources clear of 0 to 2. If the test itself ran
                // with a standard descriptor closed, open could return one of those, and the
                // child's dup2 calls would overwrite a source not yet used.
                sources[fd] = opened < 0 ? -1 : fcntl(opened, F_DUPFD_CLOEXEC, 10);
                if (opened >= 0)
                    close(opened);
                if (sources[fd] < 0) {
                    ADD_FAILURE() << "cannot open the source of descriptor " << fd;
                    return {};
                }
            }
        }

        // Argument and environment arrays are built before this point because the child of a
        // possibly threaded process must not allocate memory.
        const pid_t pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here to execve.
            for (int fd = 0; fd < 3; ++fd) {
                // dup2 clears close-on-exec on the copy, so 0 to 2 survive execve while the
                // sources numbered 10 and up disappear.
                if (sources[fd] >= 0)
                    dup2(sources[fd], fd);
                else
                    close(fd);
            }
#ifndef GLYPHER_TEST_ASAN
            const rlimit limit {ChildMemoryLimit, ChildMemoryLimit};
            setrlimit(RLIMIT_AS, &limit);
#endif
            // An ignored signal stays ignored across execve, so the default is set explicitly too;
            // otherwise the result would depend on how the test runner was started.
            signal(SIGPIPE, launch.ignoreSigpipe ? SIG_IGN : SIG_DFL);
            execve(argv[0], argv.data(), envp.data());
            // Reached only if execve fails. _exit skips exit handlers and does not flush stdio
            // buffers copied from the parent, and 127 differs from every status the tests expect.
            _exit(127);
        }
        // This comes before the fork check so that the descriptors are released on that path too.
        for (const int source : sources) {
            if (source >= 0)
                close(source);
        }
        if (pid < 0) {
            ADD_FAILURE() << "cannot fork";
            return {};
        }
        int status = 0;
        rusage usage {};
        EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
        Process p;
        // The exit code and the signal number are each meaningful only after their own check, so
        // exactly one of these two lines takes a value from the wait status.
        p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        p.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        p.maxRssKiB = usage.ru_maxrss;
        // The files are read only after wait4 has returned, when the child can write no more.
        if (launch.out.kind == Redirect::TestFile)
            p.out = ReadFile(dir_ + "/out");
        if (launch.err.kind == Redirect::TestFile)
            p.err = ReadFile(dir_ + "/err");
        return p;
    }

private:
    std::string dir_;
};

// The second run with the same seed must give the same bytes, which fixes that the seed alone
// decides the random choices.
TEST_F(CliProcessTest, SuccessPrintsOneLinePerResult)
{
    const Process p = Spawn({"--seed", "1", "--count", "3", "smileys", "waves", "salut"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), 3);
    EXPECT_NE(p.out.find(" salut "), std::string::npos);
    EXPECT_EQ(Spawn({"--seed", "1", "--count", "3", "smileys", "waves", "salut"}).out, p.out);
}

// One newline is dropped from the input and one is added to the output; if it were kept, the
// result would be "hmq\n\n".
TEST_F(CliProcessTest, ReadsStandardInputWithoutItsTrailingNewline)
{
    const Process p = Spawn({"--seed", "2", "leet"}, "hmq\n");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, "hmq\n") << "h, m and q look the same in every table";
}

// C2 A5 is the UTF-8 form of U+00A5. This input has no final newline, yet the output still ends
// with one.
TEST_F(CliProcessTest, WritesUtf8)
{
    const Process p = Spawn({"--seed", "2", "leet"}, "yyy");
    EXPECT_EQ(p.out, "\xC2\xA5\xC2\xA5\xC2\xA5\n");
}

struct StatusCase {
    std::vector<std::string> arguments;
    std::string input;
    int status;
};

TEST_F(CliProcessTest, ErrorsExitWithTheirStatusAndOneLineOnStandardError)
{
    // Status 2 covers bad arguments and bad text: FF never occurs in UTF-8, and ED A0 80 would
    // encode the surrogate U+D800. Status 1 covers messages that are too long, and 4 an input of
    // 4194305 bytes, one above the cap.
    const StatusCase cases[] = {
        {{"dance", "hi"}, "", 2},
        {{"--count", "0", "waves", "hi"}, "", 2},
        {{"smileys", "\xFF"}, "", 2},
        {{"case"}, "\xED\xA0\x80", 2},
        {{"case", std::string(32767, 'a')}, "", 1},
        {{"leet"}, std::string(40000, 'x') + "\n", 1},
        {{"drawings"}, std::string((std::size_t {4} << 20) + 1, 'x'), 4},
    };
    for (const StatusCase& c : cases) {
        const Process p = Spawn(c.arguments, c.input);
        EXPECT_EQ(p.status, c.status) << c.arguments.front();
        EXPECT_EQ(p.out, "") << c.arguments.front();
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
    }
}

TEST_F(CliProcessTest, HelpGoesToStandardOutput)
{
    const Process p = Spawn({"--help"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out.rfind("usage: glypher-cli", 0), 0u);
    EXPECT_EQ(p.err, "");
}

// The final newline counts towards the cap: 4194303 letters plus the newline make 4194304 bytes.
// The output is 4194303 + 8 + 1 = 4194312 bytes.
TEST_F(CliProcessTest, StandardInputOfExactlyFourMebibytesIsAccepted)
{
    const std::size_t cap = std::size_t {4} << 20;
    const Process p = Spawn({"--seed", "5", "drawings"}, std::string(cap - 1, 'x') + "\n");
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out.size(), cap - 1 + 8 + 1) << "a code and a space on both sides, one newline";
}

// One fault of a real stream, what the child must answer, and the start of
// its one line on standard error (empty when standard error is closed).
struct StreamFaultCase {
    // This becomes the last part of the test's name, so it must be unique and use only letters and
    // digits.
    const char* name;
    std::vector<std::string> arguments;
    Redirect in;
    Redirect out;
    Redirect err;
    bool ignoreSigpipe;
    int status;
    // Compared as a prefix after "glypher-cli: ", so a row may leave out the end of the line.
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failure would print the raw bytes of the case.
void PrintTo(const StreamFaultCase& c, std::ostream* os) { *os << c.name; }

class CliStreamFaultTest : public CliProcessTest, public ::testing::WithParamInterface<StreamFaultCase> { };

TEST_P(CliStreamFaultTest, ExitsWithItsStatusAndOneLineWithoutCrashing)
{
    const StreamFaultCase& c = GetParam();
    Launch launch;
    launch.arguments = c.arguments;
    // Given in every case, though rows that replace standard input or pass the message as an
    // argument do not use it.
    launch.input = "salut\n";
    launch.in = c.in;
    launch.out = c.out;
    launch.err = c.err;
    launch.ignoreSigpipe = c.ignoreSigpipe;
    const Process p = Run(launch);
    EXPECT_EQ(p.signal, 0) << "ended by signal " << p.signal;
    EXPECT_EQ(p.status, c.status) << p.err;
    // Success must leave standard error empty and failure must put one line there. With standard
    // error closed, only the status and the signal can be checked.
    if (c.err.kind == Redirect::TestFile && c.status == 0) {
        EXPECT_EQ(p.err, "");
    } else if (c.err.kind == Redirect::TestFile) {
        EXPECT_TRUE(OneLine(p.err)) << p.err;
        EXPECT_EQ(p.err.rfind("glypher-cli: " + c.message, 0), 0u) << p.err;
    }
    if (c.out.kind == Redirect::TestFile) {
        EXPECT_EQ(p.out, "") << "a failed input prints nothing";
    }
}

const std::string CannotWrite = "cannot write standard output";
const std::string CannotRead = "cannot read standard input";
const std::vector<std::string> Smileys {"smileys", "a"};

// InputClosedNotNeeded shows that a message on the command line leaves standard input unread.
// InputAndOutputClosed expects 4 and not 3, so the input failure is the one reported when both
// streams are bad.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliStreamFaultTest,
    ::testing::Values(
        StreamFaultCase {"FullDisk", Smileys, {}, OpenPath("/dev/full"), {}, false, 3, CannotWrite + " (No space left on device)"},
        StreamFaultCase {"FullDiskManyResults", {"--count", "100000", "drawings", "x"}, {}, OpenPath("/dev/full"), {}, false, 3, CannotWrite},
        StreamFaultCase {"FullDiskHelp", {"--help"}, {}, OpenPath("/dev/full"), {}, false, 3, CannotWrite},
        StreamFaultCase {"OutputClosed", Smileys, {}, Closed, {}, false, 3, CannotWrite + " (Bad file descriptor)"},
        StreamFaultCase {"OutputAndErrorClosed", Smileys, {}, Closed, Closed, false, 3, ""},
        StreamFaultCase {"FullDiskErrorClosed", Smileys, {}, OpenPath("/dev/full"), Closed, false, 3, ""},
        // A filter whose reader went away ends by SIGPIPE unless it was told to ignore it.
        StreamFaultCase {"BrokenPipeSigpipeIgnored", {"--count", "100000", "waves", "x"}, {}, BrokenPipe, {}, true, 3, CannotWrite + " (Broken pipe)"},
        StreamFaultCase {"InputClosed", {"smileys"}, Closed, {}, {}, false, 4, CannotRead + " (Bad file descriptor)"},
        StreamFaultCase {"InputClosedNotNeeded", Smileys, Closed, OpenPath("/dev/null"), {}, false, 0, ""},
        StreamFaultCase {"InputIsADirectory", {"smileys"}, OpenPath("/"), {}, {}, false, 4, CannotRead + " (Is a directory)"},
        StreamFaultCase {"InputIsADirectoryErrorClosed", {"waves"}, OpenPath("/"), {}, Closed, false, 4, ""},
        StreamFaultCase {"EndlessInput", {"smileys"}, OpenPath("/dev/zero"), {}, {}, false, 4, "standard input holds more than 4194304 bytes (4 MiB)"},
        StreamFaultCase {"InputAndOutputClosed", {"leet"}, Closed, Closed, {}, false, 4, CannotRead}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The signal kills the child inside its write, before it can report anything, so standard error
// stays empty.
TEST_F(CliProcessTest, BrokenPipeEndsTheProcessBySigpipeLikeAnyFilter)
{
    Launch launch;
    launch.arguments = {"--count", "100000", "waves", "x"};
    launch.out = BrokenPipe;
    const Process p = Run(launch);
    EXPECT_EQ(p.signal, SIGPIPE);
    EXPECT_EQ(p.err, "");
}

// Peak resident sizes in KiB compared between two runs of the same binary:
// what the process needs whatever it does cancels out.
constexpr long MemoryMarginKiB = 32 << 10;

// A result is the 1000 letters plus 8 characters of ornaments and spaces. Holding all of them
// would take about 98400 KiB, three times the 32768 KiB margin, so the limit tells the two
// behaviours apart.
TEST_F(CliProcessTest, PeakMemoryDoesNotGrowWithTheCount)
{
    // 100000 results of 1008 bytes: about 100 MB that used to be held until the end.
    const std::string message(1000, 'a');
    Launch one;
    one.arguments = {"--seed", "8", "--count", "1", "drawings", message};
    one.out = OpenPath("/dev/null");
    Launch many = one;
    // Index 3 is the value after "--count"; reordering the arguments above would change the wrong
    // word.
    many.arguments[3] = "100000";
    const Process small = Run(one);
    const Process large = Run(many);
    ASSERT_EQ(small.status, 0) << small.err;
    ASSERT_EQ(large.status, 0) << large.err;
    EXPECT_LT(large.maxRssKiB, small.maxRssKiB + MemoryMarginKiB)
        << "one result: " << small.maxRssKiB << " KiB, 100000 results: " << large.maxRssKiB << " KiB";
}

// The baseline takes its message from the command line and reads no input. The 4 MiB cap fits well
// within the 32 MiB margin, even with some buffer growth.
TEST_F(CliProcessTest, EndlessInputStopsAtTheCapWithoutHoldingMore)
{
    Launch trivial;
    trivial.arguments = {"smileys", "a"};
    Launch endless;
    endless.arguments = {"smileys"};
    endless.in = OpenPath("/dev/zero");
    const Process small = Run(trivial);
    const Process zero = Run(endless);
    ASSERT_EQ(zero.status, 4) << zero.err;
    EXPECT_LT(zero.maxRssKiB, small.maxRssKiB + MemoryMarginKiB)
        << "trivial run: " << small.maxRssKiB << " KiB, /dev/zero: " << zero.maxRssKiB << " KiB";
}

} // namespace
