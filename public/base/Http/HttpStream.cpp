/*
 * Implements a seekable stream over a byte string with one position shared by reading and writing.
 * A caller who writes a body and wants to read it back must therefore seek to the start first.
 * Seek may leave the position beyond the end, and Read and Write each deal with that case.
 */
#include "public/base/Http/HttpStream.h"

#include <algorithm>
#include <cstring>

HRESULT TBytesStream::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
    // The test keeps the unsigned subtraction from wrapping when the position lies past the end;
    // such a read yields 0 bytes.
    std::uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, available));
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    if (read) *read = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT TBytesStream::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
    // Growing also fills any gap left by a seek with zero bytes.
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    if (count > 0) std::memcpy(bytes_.data() + position_, buffer, count);
    position_ += count;
    if (written) *written = count;
    return S_OK;
}

HRESULT TBytesStream::Seek(std::int64_t move, TStreamSeekOrigin origin, std::uint64_t* newPosition) {
    std::int64_t base = 0;
    if (origin == STREAM_SEEK_CUR) base = static_cast<std::int64_t>(position_);
    else if (origin == STREAM_SEEK_END) base = static_cast<std::int64_t>(bytes_.size());
    else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
    if (base + move < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<std::uint64_t>(base + move);
    if (newPosition) *newPosition = position_;
    return S_OK;
}

HRESULT TBytesStream::SetSize(std::uint64_t newSize) {
    bytes_.resize(newSize);
    return S_OK;
}

HRESULT TBytesStream::Stat(std::uint64_t* size) {
    if (!size) return E_FAIL;
    *size = bytes_.size();
    return S_OK;
}
