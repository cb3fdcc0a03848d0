#pragma once

#include <string>
#include <unistd.h>
#include <vector>

namespace support {

/// In a forked child: becomes the program at arguments[0] with these arguments; exits with 127
/// when it cannot be started.
[[noreturn]] inline void execProgram(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

}
