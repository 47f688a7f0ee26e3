// Times two commands against each other, alternating, for the whole-program
// benchmarks: each run's wall time from fork to exit and its peak resident
// memory.
//
//   time_runs RUNS INPUT COMMAND_A... -- COMMAND_B...
//
// Every run reads INPUT on its standard input (- for none) and writes its
// output to /dev/null. Prints one line: the median milliseconds of A and of
// B, the median peak resident kilobytes of A and of B, then the median
// processor milliseconds (user and system) of A and of B.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Run {
    double ms = 0;
    double cpu_ms = 0;  // user and system
    long rss_kb = 0;
};

Run run_once(const std::vector<char*>& argv, const char* input) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        const int in = std::string(input) == "-" ? open("/dev/null", O_RDONLY) : open(input, O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) >= 126)) {
        std::fprintf(stderr, "time_runs: %s did not run\n", argv[0]);
        std::exit(1);
    }
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return {std::chrono::duration<double, std::milli>(end - start).count(), ms(usage.ru_utime) + ms(usage.ru_stime),
            usage.ru_maxrss};
}

template <class T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: time_runs RUNS INPUT COMMAND_A... -- COMMAND_B...\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const char* input = argv[2];
    std::vector<char*> a, b;
    bool second = false;
    for (int i = 3; i < argc; ++i) {
        if (!second && std::string(argv[i]) == "--") {
            second = true;
            continue;
        }
        (second ? b : a).push_back(argv[i]);
    }
    if (a.empty() || b.empty()) {
        std::fprintf(stderr, "time_runs: two commands wanted, split by --\n");
        return 2;
    }
    a.push_back(nullptr);
    b.push_back(nullptr);
    // A warm-up of each, then the pairs, their order swapped every time.
    run_once(a, input);
    run_once(b, input);
    std::vector<double> ms_a, ms_b, cpu_a, cpu_b;
    std::vector<long> rss_a, rss_b;
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool first = (k == 0) == (i % 2 == 0);
            const Run r = run_once(first ? a : b, input);
            (first ? ms_a : ms_b).push_back(r.ms);
            (first ? cpu_a : cpu_b).push_back(r.cpu_ms);
            (first ? rss_a : rss_b).push_back(r.rss_kb);
        }
    }
    std::printf("%.3f %.3f %ld %ld %.3f %.3f\n", median(ms_a), median(ms_b), median(rss_a), median(rss_b), median(cpu_a),
                median(cpu_b));
    return 0;
}
