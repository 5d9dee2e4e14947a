// Questions to sway over its IPC socket: the outputs' layout and the focused window.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kapturix::platform {

/// A rectangle in sway's logical pixels.
struct LogicalRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

/// An active output: where it lies in the layout and its scale.
struct SwayOutput {
    QString name;
    LogicalRect rect;
    double scale = 1;
};

/// A window as sway's tree gives it: its container's rectangle (border and title included)
/// and its content's, both in logical pixels of the layout.
struct SwayWindow {
    int64_t id = 0;
    LogicalRect outer;
    LogicalRect content;
};

/// One connection per question to the socket at `socketPath` (sway's SWAYSOCK); sway's
/// messages are "i3-ipc", the payload's length and the message type (native byte order), then
/// the JSON payload.
class SwayIpc {
public:
    enum MessageType : uint32_t { RunCommand = 0, GetOutputs = 3, GetTree = 4 };

    /// The socket named by $SWAYSOCK; an empty path when there is none.
    static QString socketFromEnvironment();

    explicit SwayIpc(QString socketPath) : socketPath_(std::move(socketPath)) {}

    bool usable() const { return !socketPath_.isEmpty(); }
    /// Sends one message and returns sway's answer. Throws std::runtime_error when the socket
    /// cannot be reached or the answer is not sway's, waiting at most `timeoutMs`.
    QJsonDocument request(MessageType type, const QByteArray& payload = {},
                          int timeoutMs = 2000) const;

    /// The active outputs, in sway's order.
    std::vector<SwayOutput> outputs() const;
    /// The window with the keyboard focus; none when a workspace or nothing has it.
    std::optional<SwayWindow> focusedWindow() const;
    /// The window of sway's container `id`; none when it is gone.
    std::optional<SwayWindow> window(int64_t id) const;

private:
    QString socketPath_;
};

/// The window below `tree` (depth first, floating ones included) that has the focus
/// (`focusedOne`) or the container id `id`.
std::optional<SwayWindow> findWindow(const QJsonObject& tree, bool focusedOne, int64_t id);

} // namespace kapturix::platform
