// The benchmark's native yardstick: the same file moved over 127.0.0.1 in 64 KiB pieces by two Linux processes
// with plain blocking sockets, no Wine in between. Prints "result native-64KiB <seconds> <cpu seconds> <MiB> ok".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

// Times one file's trip over a loopback TCP connection: a forked child reads the source and sends
// it while the parent receives it and writes the target. The listener is ready before the fork, so
// the child's connect cannot come too early. The clock and the CPU reading stop once the child has
// been waited for, so the byte comparison that follows counts in neither figure.
static double Seconds(const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; }

static double Cpu(int who)
{
    rusage usage = {};
    getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// The monotonic clock does not jump when the system time is set, so differences between two
// readings hold as durations.
static double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const char *source = argv[1];
    const char *target = argv[2];
    const size_t piece = 65536;

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr *>(&local), sizeof local) || listen(listener, 1))
        return 3;
    // The bind left the port at 0, so the kernel chose one; getsockname writes it into local,
    // which the child inherits and connects to.
    socklen_t length = sizeof local;
    getsockname(listener, reinterpret_cast<sockaddr *>(&local), &length);

    const double cpuBefore = Cpu(RUSAGE_SELF) + Cpu(RUSAGE_CHILDREN);
    const double start = Now();
    pid_t sender = fork();
    if (sender == 0) {
        int out = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(out, reinterpret_cast<sockaddr *>(&local), sizeof local))
            _exit(1);
        int file = open(source, O_RDONLY);
        std::vector<char> buffer(piece);
        ssize_t got;
        while ((got = read(file, buffer.data(), piece)) > 0) {
            // send may take fewer bytes than offered: of 65536 read, if 40000 go out, the next
            // call offers the remaining 25536.
            for (ssize_t at = 0; at < got;) {
                ssize_t sent = send(out, buffer.data() + at, static_cast<size_t>(got - at), 0);
                if (sent <= 0)
                    _exit(1);
                at += sent;
            }
        }
        // Closing the socket ends the stream, which makes the parent's recv return 0 and leave its
        // loop.
        close(out);
        _exit(0);
    }
    int in = accept(listener, nullptr, nullptr);
    int file = open(target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(piece);
    size_t total = 0;
    ssize_t got;
    while ((got = recv(in, buffer.data(), piece, 0)) > 0) {
        if (write(file, buffer.data(), static_cast<size_t>(got)) != got)
            return 4;
        total += static_cast<size_t>(got);
    }
    close(file);
    int status = 0;
    // RUSAGE_CHILDREN includes a child only after it has been waited for, so this must come before
    // the second CPU reading.
    waitpid(sender, &status, 0);
    const double seconds = Now() - start;
    const double cpu = Cpu(RUSAGE_SELF) + Cpu(RUSAGE_CHILDREN) - cpuBefore;

    // Byte for byte against the source.
    FILE *a = fopen(source, "rb");
    FILE *b = fopen(target, "rb");
    bool same = a && b;
    std::vector<char> x(piece), y(piece);
    while (same) {
        size_t na = fread(x.data(), 1, piece, a), nb = fread(y.data(), 1, piece, b);
        // Unequal counts catch a file that is merely the beginning of the other; when both reads
        // give 0, the files ended together.
        same = na == nb && memcmp(x.data(), y.data(), na) == 0;
        if (na == 0)
            break;
    }
    printf("result native-64KiB %.6f %.6f %.3f %s\n", seconds, cpu, total / 1048576.0,
           same && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "ok" : "MISMATCH");
    return same ? 0 : 1;
}
