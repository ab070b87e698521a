/*
 * Forwards every servo port call unchanged to the borrowed serial component, whose time-outs,
 * errors and return values pass straight through.
 */
#include "protocol/CommXPort.h"

namespace torvane::protocol {

void CommXPort::SetBitRate(int bitsPerSecond) { comm_.SetBitRate(bitsPerSecond); }

void CommXPort::PurgeReceive() { comm_.PurgeReceive(); }

void CommXPort::WriteString(const std::string& bytes) { comm_.WriteString(bytes); }

int CommXPort::Read(char* buffer, int count) { return comm_.Read(buffer, count); }

}  // namespace torvane::protocol
