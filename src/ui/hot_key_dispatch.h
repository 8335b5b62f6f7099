// Global hot keys reach the program as native events of the window system. The
// filter that takes them out of Qt's event stream only posts their command: a
// box or dialog the command opens must not run its event loop inside Qt's
// native event filter.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <functional>
#include <optional>
#include <utility>

namespace popsweep {

class HotKeyDispatch : public QAbstractNativeEventFilter {
public:
    // `match` tells which hot key a native event is (nullopt: none of ours);
    // `dispatch` runs the hot key's command, later, from the event loop.
    using Match = std::function<std::optional<int>(const QByteArray& eventType, void* message)>;
    HotKeyDispatch(Match match, std::function<void(int)> dispatch)
        : match_(std::move(match)), dispatch_(std::move(dispatch)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        const std::optional<int> id = match_(eventType, message);
        if (!id) return false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [dispatch = dispatch_, id = *id] { dispatch(id); },
            Qt::QueuedConnection);
        return true;  // the press is ours; nobody else sees it
    }

private:
    Match match_;
    std::function<void(int)> dispatch_;
};

}  // namespace popsweep
