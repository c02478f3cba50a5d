#pragma once
// Hardware addresses of the machine's network cards, for the machine identity. A card is a
// non-loopback interface backed by a device (/sys/class/net/<name>/device): virtual interfaces
// change their addresses and would make the identity wander.
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AdapterSource {
public:
    virtual ~AdapterSource() = default;
    // Interface names in name order.
    virtual std::vector<std::string> Names() = 0;
    // The current or the permanent (burnt-in) address as upper-case hex digits without
    // separators; "" when it cannot be read.
    virtual std::string Address(const std::string& name, bool current) = 0;
};

std::shared_ptr<AdapterSource> GetAdapterSource();
// Tests put in a fake source; nullptr puts the system's back.
void SetAdapterSource(std::shared_ptr<AdapterSource> source);

// The system's source: the permanent address through the ethtool ioctl, else the current one
// from /sys/class/net/<name>/address.
std::shared_ptr<AdapterSource> MakeSystemAdapterSource();

}  // namespace platform
