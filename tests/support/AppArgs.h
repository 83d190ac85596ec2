// Runs the sinkhole command line in-process (parse, then run) and reads back the files it
// wrote; for tests that drive whole headless runs. Needs the sinkhole_app library.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppRun.h"

namespace testing_support {

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The exit status of a run with these arguments; 2 when they do not parse.
inline int RunArgs(std::vector<std::string> args) {
    std::vector<char*> argv;
    std::string prog = "sinkhole";
    argv.push_back(prog.data());
    for (auto& a : args) argv.push_back(a.data());
    sinkhole_app::Options o;
    std::string error;
    if (!sinkhole_app::ParseArgs(static_cast<int>(argv.size()), argv.data(), o, error)) return 2;
    return sinkhole_app::Run(o);
}

}  // namespace testing_support
