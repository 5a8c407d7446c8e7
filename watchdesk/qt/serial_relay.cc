/*
 * Raises DTR on an open serial port for the relay's on state and closes the port for off, opening
 * it again only when the device name changes.
 */
#include "watchdesk/qt/serial_relay.h"

namespace watchdesk {

void SerialRelayPort::SwitchOn(const std::string& device) {
    if (port_.isOpen() && device != device_) port_.close();
    if (!port_.isOpen()) {
        device_ = device;
        port_.setPortName(QString::fromStdString(device));
        if (!port_.open(QIODevice::ReadWrite)) return;
    }
    port_.setDataTerminalReady(true);
}

void SerialRelayPort::SwitchOff() {
    if (!port_.isOpen()) return;
    port_.setDataTerminalReady(false);
    port_.close();
}

}  // namespace watchdesk
