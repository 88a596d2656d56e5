// Starts one of our helper programs so that it outlives this process: its own
// session (the end of ours, a hang-up or a signal to our group does not reach
// it), no blocked signals and default handling of the ones we may have
// changed. Argument list only, never a shell. Does not wait for the helper.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace glypher::shell {

struct DetachedStreams {
    int input = -1;  // becomes the helper's stdin; -1: ours is inherited
    int output = -1; // becomes its stdout; -1: ours is inherited
};

// The helper's pid, or nothing when it could not be started. argv[0] is the
// program's path.
std::optional<pid_t> SpawnDetached(const std::vector<std::string>& argv, DetachedStreams streams);

} // namespace glypher::shell
