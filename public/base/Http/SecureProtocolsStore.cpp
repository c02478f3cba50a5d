// "SecureProtocols" of the current user's Internet settings, in the registry store.
#include "platform/Registry.h"
#include "public/base/Http/SecureProtocols.h"

namespace {

constexpr const char* kInternetSettings = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char* kSecureProtocols = "SecureProtocols";

// Standard exceptions from the registry stop in these methods and become plain failure values, so
// EnsureTls12 needs no try block.
class TRegistrySecureProtocols : public ISecureProtocolsStore {
public:
    bool Open() override {
        try {
            // Tests only that the key exists; Read and Write name the key again themselves.
            return registry_.KeyExists(kInternetSettings);
        } catch (const std::exception&) {
            return false;
        }
    }
    std::uint32_t Read() override {
        try {
            // An absent value gives 0 just as an exception does, so the caller cannot tell them
            // apart.
            return registry_.ReadDWord(kInternetSettings, kSecureProtocols).value_or(0);
        } catch (const std::exception&) {
            return 0;
        }
    }
    bool Write(std::uint32_t value) override {
        try {
            // Success means only that this call did not throw; nothing is read back.
            registry_.WriteDWord(kInternetSettings, kSecureProtocols, value);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    platform::Registry registry_{platform::RegHive::CurrentUser};
};

}  // namespace

std::unique_ptr<ISecureProtocolsStore> MakeSecureProtocolsStore() {
    return std::make_unique<TRegistrySecureProtocols>();
}
