// Runs the sinkhole command line in-process (parse, then run) and reads back the files it
// wrote; for tests that drive whole headless runs. A run without a --settings of its own gets
// one that closes every service address, as TestWorld does. Needs the sinkhole_app library.
#pragma once
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppRun.h"
#include "tests/support/ServiceAddresses.h"

namespace testing_support {

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The exit status of a run with these arguments; 2 when they do not parse.
inline int RunArgs(std::vector<std::string> args) {
    if (std::find(args.begin(), args.end(), "--settings") == args.end())
        args.insert(args.begin(), {"--settings", ClosedServicesSettings()});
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
