// The game's executable: runs the scene list headless (fixed frame time, scripted input, log and
// dump files) or in a window. The command line is a contract for tests and tools; see README.md.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "app/AppRun.h"

int main(int argc, char** argv) {
    sinkhole_app::Options opt;
    std::string error;
    if (!sinkhole_app::ParseArgs(argc, argv, opt, error)) {
        std::cerr << "sinkhole: " << error << "\n";
        std::cerr << sinkhole_app::Usage();
        return 2;
    }
    if (opt.help) {
        std::cout << sinkhole_app::Usage();
        return 0;
    }
    return sinkhole_app::Run(opt);
}
