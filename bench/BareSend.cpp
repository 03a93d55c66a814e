// The reference client: reads the file readSize bytes at a time and sends it with one blocking
// send per 1024-byte block.   bare-send <port on 127.0.0.1> <file> <readSize>
#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0)
        return 1;
    const int fd = ::open(argv[2], O_RDONLY);
    std::vector<char> buffer(static_cast<size_t>(std::atoi(argv[3])));
    ssize_t got;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
        for (ssize_t at = 0; at < got; at += 1024) {
            const size_t n = static_cast<size_t>(got - at < 1024 ? got - at : 1024);
            if (::send(sock, buffer.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                return 1;
        }
    }
    ::close(fd);
    ::close(sock);
    return 0;
}
