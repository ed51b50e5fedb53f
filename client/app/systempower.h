#pragma once

#include <QString>

#include <memory>

namespace quillon {

// Powering the computer off for "Shutdown when finished". The real one asks
// the login manager, which decides whether this user may; tests use a fake.
class SystemPower
{
public:
    virtual ~SystemPower() = default;
    // False (with the reason) when the computer cannot or may not be powered off.
    virtual bool PowerOff(QString* error) = 0;
};

// logind over the system bus: PowerOff only when CanPowerOff says "yes"
// (no password asked; "challenge" would need one and is refused).
std::unique_ptr<SystemPower> MakeLoginManagerPower();

} // namespace quillon
