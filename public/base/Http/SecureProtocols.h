#pragma once
// Start-up of the client unit: the temporary folder and the Internet options' secure
// protocols, where TLS 1.2 is switched on (and nothing else ever is).
#include <cstdint>
#include <memory>

inline constexpr std::uint32_t kSecureProtocolTls12 = 0x800;

// Where the "SecureProtocols" value lives.
class ISecureProtocolsStore {
public:
    virtual ~ISecureProtocolsStore() = default;
    // Opens the key for reading and writing; false when it cannot be opened.
    virtual bool Open() = 0;
    // The value; 0 when missing or unreadable.
    virtual std::uint32_t Read() = 0;
    virtual bool Write(std::uint32_t value) = 0;
};

// Sets the TLS 1.2 bit, keeping all others, when it is clear.
void EnsureTls12(ISecureProtocolsStore& store);

// The store of the current user's Internet settings.
std::unique_ptr<ISecureProtocolsStore> MakeSecureProtocolsStore();

// Runs once per process, when the first client is made.
void InitHttpClientUnit();
