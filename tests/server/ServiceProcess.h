// A sinkhole-services process for tests that stop it with a signal: started with `serve --port 0`
// and the given flags, its port read from the line it prints. The destructor kills what is left.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace server_test {

class ServiceProcess {
public:
    // Returns the port, or -1 when the process did not say where it listens.
    int Start(const std::vector<std::string>& flags) {
        int out[2];
        if (::pipe(out) != 0) return -1;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], 1);
            ::close(out[0]);
            std::vector<std::string> args = {SERVICES_EXE, "serve", "--port", "0"};
            args.insert(args.end(), flags.begin(), flags.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(SERVICES_EXE, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out[0]);
        const size_t colon = line.rfind(':');
        if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) return -1;
        return port_ = std::stoi(line.substr(colon + 1));
    }
    // Sends the signal and returns the exit status as waitpid gives it.
    int Stop(int signal) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    ~ServiceProcess() { Stop(SIGKILL); }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = -1;
};

}  // namespace server_test
