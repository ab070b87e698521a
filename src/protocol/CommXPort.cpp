#include "protocol/CommXPort.h"

#include <QAbstractEventDispatcher>

namespace torvane::protocol {

void CommXPort::SetBitRate(int bitsPerSecond) { comm_.SetBitRate(bitsPerSecond); }

void CommXPort::PurgeReceive() { comm_.PurgeReceive(); }

void CommXPort::WriteString(const std::string& bytes) { comm_.WriteString(bytes); }

int CommXPort::Read(char* buffer, int count)
{
    const int result = comm_.Read(buffer, count);
    // Input held back during the wait is replayed only when the dispatcher
    // wakes; without this a held click waits for the next mouse move.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->wakeUp();
    }
    return result;
}

}  // namespace torvane::protocol
