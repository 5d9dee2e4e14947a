// Questions to sway over its IPC socket: the outputs' layout and the focused window.
#include "platform/wayland/SwayIpc.h"

#include <QJsonArray>
#include <QJsonObject>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kapturix::platform {

namespace {

// Single characters rather than a string literal, so sizeof is 6, without a closing zero that
// would go out with the message.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// 6 + 2 × 4 = 14 bytes.
constexpr size_t kHeaderBytes = sizeof(kMagic) + 2 * sizeof(uint32_t);
// The length comes from the other side, so it is held against this bound before memory is taken;
// the bound also keeps it within the int that QByteArray is given.
constexpr uint32_t kMaxAnswerBytes = 64u << 20; // a tree of thousands of windows stays far below

// Owns the descriptor, so request() closes its connection on every way out, exceptions included.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("sway IPC: " + what);
}

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events` before the deadline.
void await(int fd, short events, Clock::time_point deadline) {
    // The time left is worked out anew each turn, so signals that interrupt poll() do not lengthen
    // the wait.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Less than a millisecond is cut to 0 and counts as over. This also keeps a negative value
        // from poll(), which would wait without end.
        if (left <= 0)
            fail("no answer in time");
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, int(left));
        // An error or hang-up on the socket makes poll() return as well; the send() or recv() that
        // follows reports it.
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            fail(std::strerror(errno));
    }
}

void sendAll(int fd, const char* data, size_t size, Clock::time_point deadline) {
    while (size > 0) {
        await(fd, POLLOUT, deadline);
        // With MSG_NOSIGNAL a connection closed by sway comes back as an error instead of a
        // SIGPIPE that would end the program.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            fail(std::strerror(errno));
        }
        // The socket may take only part: if 10 of 14 bytes went out, the next turn sends the last
        // 4.
        data += sent;
        size -= size_t(sent);
    }
}

void receiveAll(int fd, char* data, size_t size, Clock::time_point deadline) {
    while (size > 0) {
        await(fd, POLLIN, deadline);
        const ssize_t got = ::recv(fd, data, size, 0);
        // Since size is above 0 here, 0 can only mean the end of the stream, before the answer was
        // complete.
        if (got == 0)
            fail("sway closed the connection");
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            fail(std::strerror(errno));
        }
        data += got;
        size -= size_t(got);
    }
}

// Missing or mistyped members count as 0, so a node without the rectangle gives an empty one at
// (0, 0).
LogicalRect rectOf(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    return {o.value("x").toDouble(), o.value("y").toDouble(), o.value("width").toDouble(),
            o.value("height").toDouble()};
}

// A node that shows a client: sway gives its windows a process id (and a Wayland app_id or
// X11 properties); containers that only split space have none.
bool isWindow(const QJsonObject& node) {
    const QString type = node.value("type").toString();
    return (type == "con" || type == "floating_con") && node.contains("pid") &&
           node.value("pid").toInt() > 0;
}

SwayWindow windowOf(const QJsonObject& node) {
    SwayWindow window;
    // Read as a double because toInt() holds just 32 bits; whole numbers up to 2^53 stay exact.
    window.id = int64_t(node.value("id").toDouble());
    window.outer = rectOf(node.value("rect"));
    const LogicalRect inner = rectOf(node.value("window_rect"));
    // window_rect counts from the container's corner: an outer corner at (100, 50) and an inner
    // one at (2, 25) put the content at (102, 75).
    window.content = {window.outer.x + inner.x, window.outer.y + inner.y, inner.width,
                      inner.height};
    return window;
}

} // namespace

QString SwayIpc::socketFromEnvironment() {
    return qEnvironmentVariable("SWAYSOCK");
}

QJsonDocument SwayIpc::request(MessageType type, const QByteArray& payload, int timeoutMs) const {
    if (socketPath_.isEmpty())
        fail("no socket");
    const QByteArray path = socketPath_.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= leaves room for the closing zero, which the zeroed address supplies.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        fail("the socket path is too long");
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    // Non-blocking, so that await() alone decides how long to wait; close-on-exec, so that
    // programs started meanwhile do not inherit the connection.
    Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd() < 0)
        fail(std::strerror(errno));
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        fail("cannot connect to " + path.toStdString() + ": " + std::strerror(errno));

    // One deadline for the whole exchange: what sending uses up is missing from the time for the
    // answer.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char header[kHeaderBytes];
    const uint32_t length = uint32_t(payload.size());
    std::memcpy(header, kMagic, sizeof(kMagic));
    std::memcpy(header + sizeof(kMagic), &length, sizeof(length));
    std::memcpy(header + sizeof(kMagic) + sizeof(length), &type, sizeof(type));
    sendAll(socket.fd(), header, sizeof(header), deadline);
    // Without a payload this sends nothing and the header alone is the question.
    sendAll(socket.fd(), payload.constData(), size_t(payload.size()), deadline);

    receiveAll(socket.fd(), header, sizeof(header), deadline);
    uint32_t answerLength = 0;
    uint32_t answerType = 0;
    std::memcpy(&answerLength, header + sizeof(kMagic), sizeof(answerLength));
    std::memcpy(&answerType, header + sizeof(kMagic) + sizeof(answerLength), sizeof(answerType));
    // All three are checked before the length is used; an answer repeats the type of its question.
    if (std::memcmp(header, kMagic, sizeof(kMagic)) != 0 || answerType != type ||
        answerLength > kMaxAnswerBytes)
        fail("the answer is not sway's");
    // May stay uninitialised, as receiveAll() fills every byte or throws.
    QByteArray answer(int(answerLength), Qt::Uninitialized);
    receiveAll(socket.fd(), answer.data(), answerLength, deadline);
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError)
        fail("the answer is not JSON: " + error.errorString().toStdString());
    return document;
}

std::vector<SwayOutput> SwayIpc::outputs() const {
    std::vector<SwayOutput> result;
    for (const QJsonValue& value : request(GetOutputs).array()) {
        const QJsonObject o = value.toObject();
        // An output that does not say counts as active. Inactive ones are left out, or their
        // rectangles would stretch the layout.
        if (!o.value("active").toBool(true))
            continue;
        result.push_back(
            {o.value("name").toString(), rectOf(o.value("rect")), o.value("scale").toDouble(1)});
    }
    return result;
}

std::optional<SwayWindow> findWindow(const QJsonObject& node, bool focusedOne, int64_t id) {
    // A node is tested before its children and the first match ends the search. A focused node
    // that is no window, such as an empty workspace, does not match, though its children are still
    // searched.
    if (isWindow(node) &&
        (focusedOne ? node.value("focused").toBool() : int64_t(node.value("id").toDouble()) == id))
        return windowOf(node);
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(children).toArray())
            if (auto found = findWindow(child.toObject(), focusedOne, id))
                return found;
    return std::nullopt;
}

std::optional<SwayWindow> SwayIpc::focusedWindow() const {
    // The id is not looked at when the focused window is sought.
    return findWindow(request(GetTree).object(), true, 0);
}

std::optional<SwayWindow> SwayIpc::window(int64_t id) const {
    return findWindow(request(GetTree).object(), false, id);
}

} // namespace kapturix::platform
