// Uploads a 1 MiB and a 1 GiB file to a local sink through CHttpClient's multipart path
// and through the curl command line, in alternating rounds, and prints for each sender
// the throughput and the CPU time per GiB (medians with their spread), the ratio of the
// two throughputs pair by pair, and the peak resident memory. Each upload, the client's
// as well as curl's, is a process of its own spawned from here (the client's is this
// program with --client-upload), so process start and exit are charged to both alike and
// the kernel's accounting gives each its own CPU time and VmHWM; the sink runs here.
//
//   kp_bench_upload [folder [rounds]]   (folder for the sparse test files, default the
//                                        current one; 1 GiB rounds, at least and by default 11)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ProgressHandle.h"
#include "net/http/HttpClient.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Accepts connections and reads requests, throwing the bodies away; answers 200.
class CUploadSink {
public:
    CUploadSink() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CUploadSink() {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    void Run() {
        std::vector<char> buffer(1 << 20);
        while (!m_stop) {
            pollfd wait{m_listener, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0) continue;
            const int socket = ::accept(m_listener, nullptr, nullptr);
            if (socket >= 0) {
                Serve(socket, buffer);
                ::close(socket);
            }
        }
    }
    static void Serve(int socket, std::vector<char>& buffer) {
        std::string head;
        for (;;) {
            size_t end;
            while ((end = head.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
                if (got <= 0) return;
                head.append(buffer.data(), size_t(got));
            }
            long long remaining = 0;
            for (const char* name : {"Content-Length:", "content-length:"}) {
                const size_t at = head.find(name);
                if (at != std::string::npos && at < end)
                    remaining = std::atoll(head.c_str() + at + std::strlen(name));
            }
            remaining -= (long long)(head.size() - end - 4);
            while (remaining > 0) {
                const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
                if (got <= 0) return;
                remaining -= got;
            }
            head.clear();
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
            ::send(socket, answer, sizeof answer - 1, MSG_NOSIGNAL);
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class CNullReceiver : public IProgressReceiver {
public:
    void PostProgress(int, std::int64_t, const QString&) override {}
};

struct Result {
    double seconds = 0;     // wall time, from spawn to exit
    double cpuSeconds = 0;  // user + system time of the sender's process
    long peakKiB = 0;       // its peak resident memory
    bool ok = false;
};

// The upload as the mail build does it, in a process of its own (`--client-upload`).
int UploadWithClient(const std::string& path, int port) {
    CNullReceiver receiver;
    CProgressHandle progress;
    progress.Attach(&receiver);
    const QString url = QStringLiteral("http://127.0.0.1:%1/owa/ev.owa?ns=Attachments").arg(port);
    CHttpClient client;
    client.setProgressWindow(&progress);
    if (!client.InitializeInternetSession() || !client.SetURL(url) ||
        !client.InitHttpConnection({}, {}))
        return 1;
    client.CleanReqInfo();
    client.SetVerb("POST");
    client.SetURL(url);
    client.addMimeBoundaryHeader("multipart/form-data");
    client.addSegment(::open(path.c_str(), O_RDONLY | O_CLOEXEC),
                      "Content-Disposition: form-data; name=\"attach\"; filename=\"big.bin\"\r\n"
                      "Content-Type: application/octet-stream\r\n");
    quint32 status = 0;
    QString headers, body;
    const bool ok = client.SendRequest() == kSendOk &&
                    client.GetResponse(status, headers, body, true) && status == 200;
    if (!ok)
        std::fprintf(stderr, "client upload failed: %s\n",
                     client.lastErrorText().toUtf8().constData());
    return ok ? 0 : 1;
}

// Both senders run the same way: a process spawned and reaped here, its start, its
// transfer and its exit timed alike, its CPU time and memory from the kernel's accounting.
Result RunSender(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Result result;
    const auto start = Clock::now();
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return result;
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakKiB = usage.ru_maxrss;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

Result UploadWithClientProcess(const std::string& self, const std::string& path, int port) {
    return RunSender({self, "--client-upload", path, std::to_string(port)});
}

Result UploadWithCurlCommand(const std::string& path, int port) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/owa/ev.owa";
    return RunSender({"curl", "-s", "-S", "-f", "-o", "/dev/null", "-X", "POST", "-H",
                      "Expect:", "-T", path, url});
}

std::string MakeSparseFile(const std::string& folder, long long size) {
    const std::string path = folder + "/kp-bench-upload-" + std::to_string(::getpid()) + "-" +
                             std::to_string(size) + ".bin";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, size) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
    return path;
}

// Reads the file once so both senders find it in the page cache: the first reader of a
// sparse file pays for zero-filling its pages, which is not what is measured here.
void WarmPageCache(const std::string& path) {
    std::vector<char> buffer(1 << 20);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "median [min .. max]" of a series.
std::string Spread(const std::vector<double>& values, const char* format) {
    if (values.empty()) return "-";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[128];
    const std::string pattern = std::string(format) + " [" + format + " .. " + format + "]";
    std::snprintf(text, sizeof text, pattern.c_str(), Median(values), *low, *high);
    return text;
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Series {
    std::vector<double> rate;       // MiB/s
    std::vector<double> cpuPerGiB;  // seconds
    long peakKiB = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--client-upload") == 0)
        return UploadWithClient(argv[2], std::atoi(argv[3]));
    const std::string folder = argc > 1 ? argv[1] : ".";
    const int largeRounds = argc > 2 ? std::max(11, std::atoi(argv[2])) : 11;
    const std::string self = "/proc/self/exe";
    char selfPath[4096];
    const ssize_t selfLength = ::readlink(self.c_str(), selfPath, sizeof selfPath - 1);
    if (selfLength <= 0) return 1;
    const std::string program(selfPath, size_t(selfLength));

    CUploadSink sink;
    struct Size {
        const char* name;
        long long bytes;
        int rounds;
    };
    std::string lastLine;
    long clientPeakSmall = 0;
    long clientPeakLarge = 0;
    bool allOk = true;
    std::printf("load at start (1, 5, 15 min): %s\n", LoadAverage().c_str());
    std::printf("each sender a process of its own, spawned and reaped alike; rounds alternate\n");
    std::printf("%-6s %-7s %-32s %-30s %10s\n", "file", "sender", "MiB/s median [min .. max]",
                "CPU s/GiB median [min .. max]", "VmHWM KiB");
    for (const Size& size : {Size{"1 MiB", 1LL << 20, 20}, Size{"1 GiB", 1LL << 30, largeRounds}}) {
        const std::string path = MakeSparseFile(folder, size.bytes);
        WarmPageCache(path);
        Series client, curl;
        std::vector<double> ratios;
        const double gib = double(size.bytes) / double(1LL << 30);
        for (int round = 0; round < size.rounds; ++round) {
            // Alternate who goes first, so neither always meets a cold connection or cache.
            Result c, k;
            if (round % 2 == 0) {
                c = UploadWithClientProcess(program, path, sink.port());
                k = UploadWithCurlCommand(path, sink.port());
            } else {
                k = UploadWithCurlCommand(path, sink.port());
                c = UploadWithClientProcess(program, path, sink.port());
            }
            allOk = allOk && c.ok && k.ok;
            const double mib = double(size.bytes) / (1024.0 * 1024.0);
            client.rate.push_back(c.seconds > 0 ? mib / c.seconds : 0);
            curl.rate.push_back(k.seconds > 0 ? mib / k.seconds : 0);
            client.cpuPerGiB.push_back(c.cpuSeconds / gib);
            curl.cpuPerGiB.push_back(k.cpuSeconds / gib);
            client.peakKiB = std::max(client.peakKiB, c.peakKiB);
            curl.peakKiB = std::max(curl.peakKiB, k.peakKiB);
            ratios.push_back(c.seconds > 0 ? k.seconds / c.seconds : 0);
        }
        ::unlink(path.c_str());
        for (const auto& [who, series] : {std::pair{"client", &client}, std::pair{"curl", &curl}})
            std::printf("%-6s %-7s %-32s %-30s %10ld\n", size.name, who,
                        Spread(series->rate, "%.1f").c_str(),
                        Spread(series->cpuPerGiB, "%.3f").c_str(), series->peakKiB);
        const double cpuRatio =
            Median(curl.cpuPerGiB) > 0 ? Median(client.cpuPerGiB) / Median(curl.cpuPerGiB) : 0;
        std::printf("%-6s CPU per GiB client/curl %.3f\n", size.name, cpuRatio);
        char line[160];
        std::snprintf(line, sizeof line, "%-6s ratio client/curl %s (%d pairs)", size.name,
                      Spread(ratios, "%.3f").c_str(), size.rounds);
        (size.bytes < (1LL << 30) ? clientPeakSmall : clientPeakLarge) = client.peakKiB;
        if (size.bytes < (1LL << 30))
            std::printf("%s\n", line);
        else
            lastLine = line;
    }
    std::printf("client peak memory, 1 GiB run minus 1 MiB run: %ld KiB\n",
                clientPeakLarge - clientPeakSmall);
    std::printf("load at end (1, 5, 15 min): %s\n", LoadAverage().c_str());
    if (!allOk) std::printf("some uploads failed\n");
    // The 1 GiB ratio stays the last line.
    std::printf("%s\n", lastLine.c_str());
    return allOk ? 0 : 1;
}
