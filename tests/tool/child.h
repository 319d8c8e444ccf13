// A program of the build run as a child process, its stdout and stderr collected separately.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace tooltest {

struct Outcome {
    int exit = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// $TARVIX_BUILD_DIR, and the program <name> of its bin/.
std::string buildDir();
std::string program(const std::string& name);

class Child {
public:
    // Starts program with args; extraEnv entries "NAME=value" are added to the environment (replacing
    // an inherited value of that name).
    Child(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads stdout (or stderr) until a line containing text arrives or the stream ends; true when found.
    bool waitOut(const std::string& text);
    bool waitErr(const std::string& text);
    // Sends SIGTERM and collects the rest.
    Outcome stop();
    // Waits for the exit and collects the rest.
    Outcome finish();
    pid_t pid() const { return pid_; }

private:
    bool waitFor(int fd, std::string& into, const std::string& text);
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    Outcome got_;
};

// The environment entries a JVM on the build's libraries needs, to be given to the child that starts it:
// in a sanitizer build the runtime loaded first (as the suite's own JVM entries have it), else none.
std::vector<std::string> jvmEnv();

// Runs a program to its end.
Outcome run(const std::string& path, const std::vector<std::string>& args,
            const std::vector<std::string>& extraEnv = {});

}  // namespace tooltest
