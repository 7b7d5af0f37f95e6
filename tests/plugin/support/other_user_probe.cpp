// Run as another user by the tests: tries to reach a player's socket and its shared block and
// prints what happened.
//   other_user_probe connect SOCKET   prints "refused", "no answer" or "answered"
//   other_user_probe block PATH       prints "denied" or "opened"
//   other_user_probe plant PATH       makes a new file there open to all: "denied" or "planted"
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/command_channel.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string action = argv[1];
    if (action == "connect") {
        // A raw connection: unlike the channel's own client, it does not check who listens.
        int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, argv[2], sizeof address.sun_path - 1);
        if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::printf("refused\n");
            return 0;
        }
        ChannelRecord record{ChannelMagic, static_cast<uint32_t>(ChannelRequest::SendMessage),
                             WindowCommandMessage, 401, 0};
        (void)!send(descriptor, &record, sizeof record, MSG_NOSIGNAL);
        unsigned char answer = 0;
        pollfd entry{descriptor, POLLIN, 0};
        bool answered = poll(&entry, 1, 3000) == 1 && read(descriptor, &answer, 1) == 1;
        std::printf(answered ? "answered\n" : "no answer\n");
        return 0;
    }
    if (action == "block") {
        int descriptor = open(argv[2], O_RDONLY);
        std::printf(descriptor < 0 ? "denied\n" : "opened\n");
        return 0;
    }
    if (action == "plant") {
        int descriptor = open(argv[2], O_RDWR | O_CREAT | O_EXCL, 0666);
        if (descriptor >= 0) fchmod(descriptor, 0666);
        std::printf(descriptor < 0 ? "denied\n" : "planted\n");
        return 0;
    }
    return 2;
}
