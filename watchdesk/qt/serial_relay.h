// The alarm relay on a serial port: DTR is raised while the port is open. Errors are
// ignored (the relay then simply does not act); a pseudo-terminal opens and closes like a
// port, though it has no modem lines.
#pragma once

#include <QSerialPort>

#include "watchdesk/core/devices.h"

namespace watchdesk {

class SerialRelayPort : public RelayPort {
public:
    void SwitchOn(const std::string& device) override;
    void SwitchOff() override;
    bool IsOpen() const { return port_.isOpen(); }

private:
    QSerialPort port_;
    std::string device_;
};

}  // namespace watchdesk
