// The real glypher-cli binary: exit statuses and what goes to which stream.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef GLYPHER_CLI_PATH
#error "GLYPHER_CLI_PATH must name the glypher-cli binary"
#endif

extern char** environ;

namespace {

struct Process {
    int status;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CliProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glypher-cli-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        for (const char* name : {"/in", "/out", "/err"})
            std::remove((dir_ + name).c_str());
        rmdir(dir_.c_str());
    }

    // Runs the binary with the given standard input; its output streams go to files.
    Process Spawn(const std::vector<std::string>& arguments, const std::string& input = "")
    {
        std::ofstream(dir_ + "/in", std::ios::binary) << input;
        std::vector<std::string> words {GLYPHER_CLI_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, (dir_ + "/in").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return {-1, {}, {}};
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir_ + "/out"), ReadFile(dir_ + "/err")};
    }

private:
    std::string dir_;
};

TEST_F(CliProcessTest, SuccessPrintsOneLinePerResult)
{
    const Process p = Spawn({"--seed", "1", "--count", "3", "smileys", "waves", "salut"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), 3);
    EXPECT_NE(p.out.find(" salut "), std::string::npos);
    EXPECT_EQ(Spawn({"--seed", "1", "--count", "3", "smileys", "waves", "salut"}).out, p.out);
}

TEST_F(CliProcessTest, ReadsStandardInputWithoutItsTrailingNewline)
{
    const Process p = Spawn({"--seed", "2", "leet"}, "hmq\n");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, "hmq\n") << "h, m and q look the same in every table";
}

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
    const StatusCase cases[] = {
        {{"dance", "hi"}, "", 2},
        {{"--count", "0", "waves", "hi"}, "", 2},
        {{"smileys", "\xFF"}, "", 2},
        {{"case"}, "\xED\xA0\x80", 2},
        {{"case", std::string(32767, 'a')}, "", 1},
        {{"leet"}, std::string(40000, 'x') + "\n", 1},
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

} // namespace
