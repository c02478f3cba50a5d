#pragma once
// A named file mapping: a block of shared memory that every process of the user opens by name.
// It is destroyed with its last handle: the next opener gets a new, zero-filled block.
#include <cstddef>
#include <string_view>

#include "platform/NamedObject.h"

namespace platform {

class NamedMapping {
public:
    // Opens the block `name`, creating it with `size` bytes when nobody holds it; the whole block
    // is mapped. Throws ECorvane when it cannot be opened or mapped (also when the existing block
    // is smaller than `size`).
    NamedMapping(std::string_view name, std::size_t size) : block_("map", name, size) {}

    void* Data() const { return block_.Data(); }
    std::size_t Size() const { return block_.Size(); }
    // True when this handle created the block (it was zero-filled for it).
    bool Created() const { return block_.Created(); }

private:
    NamedBlock block_;
};

}  // namespace platform
