#pragma once
// The byte streams that request and response bodies travel in: the part of the COM stream
// that the HTTP client uses, and a stream held in memory.
#include <cstdint>
#include <string>

#include "shared/Interface.h"

inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);

enum TStreamSeekOrigin : std::uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

class IStream : public IInterface {
public:
    static constexpr TGUID IID = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    virtual HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
    virtual HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) = 0;
    virtual HRESULT Seek(std::int64_t move, TStreamSeekOrigin origin, std::uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t newSize) = 0;
    // The statistics the client reads: the total size in bytes.
    virtual HRESULT Stat(std::uint64_t* size) = 0;

protected:
    ~IStream() = default;
};

// A stream over bytes in memory; writes past the end grow it.
class TBytesStream : public TInterfacedObject<IStream> {
public:
    TBytesStream() = default;
    explicit TBytesStream(std::string bytes) : bytes_(std::move(bytes)) {}

    HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
    HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override;
    HRESULT Seek(std::int64_t move, TStreamSeekOrigin origin, std::uint64_t* newPosition) override;
    HRESULT SetSize(std::uint64_t newSize) override;
    HRESULT Stat(std::uint64_t* size) override;

    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::uint64_t position_ = 0;
};
