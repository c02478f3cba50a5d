/*
 * Keeps typed argument lists and named messages in memory and turns messages into one flat byte
 * string and back. The sender fills a message's list, SerializeProcessMessage writes name, item
 * count and tagged items, and ParseProcessMessage rebuilds an equal message or answers null.
 * Numbers are copied in the machine's own byte order, so both ends must share it. Writer and
 * parser mirror each other case by case and have to be changed together.
 */
#include "engine/CefValues.h"

#include <cstring>
#include <variant>
#include <vector>

namespace engine {
namespace {

using Item = std::variant<std::monostate, bool, int32_t, double, std::string>;

// Growing by SetSize or by a setter fills new slots with the variant's first alternative, which
// reads as VTYPE_NULL.
class TCefListValue : public CefRefCounted<ICefListValue> {
public:
    size_t GetSize() const override { return items_.size(); }
    void SetSize(size_t size) override { items_.resize(size); }
    TCefValueType GetType(size_t i) const override {
        if (i >= items_.size()) return VTYPE_INVALID;
        // Relies on the variant's alternatives standing in the order of the enum from VTYPE_NULL
        // on: an int32_t has index 2, and 1 + 2 is VTYPE_INT. Reordering either one alone breaks
        // this.
        return static_cast<TCefValueType>(VTYPE_NULL + items_[i].index());
    }
    bool GetBool(size_t i) const override { return get<bool>(i, false); }
    int32_t GetInt(size_t i) const override { return get<int32_t>(i, 0); }
    double GetDouble(size_t i) const override { return get<double>(i, 0.0); }
    std::string GetString(size_t i) const override { return get<std::string>(i, std::string()); }
    void SetNull(size_t i) override { slot(i) = std::monostate{}; }
    void SetBool(size_t i, bool v) override { slot(i) = v; }
    void SetInt(size_t i, int32_t v) override { slot(i) = v; }
    void SetDouble(size_t i, double v) override { slot(i) = v; }
    void SetString(size_t i, const std::string& v) override { slot(i) = v; }

private:
    // Matches the exact type without converting: GetDouble on an item set as int 7 gives 0.0, as
    // does an index past the end. Ask GetType first when the difference matters.
    template <class T>
    T get(size_t i, T fallback) const {
        if (i >= items_.size()) return fallback;
        const T* p = std::get_if<T>(&items_[i]);
        return p ? *p : fallback;
    }
    // SetInt(3, 7) on an empty list gives four items, the first three null.
    Item& slot(size_t i) {
        if (i >= items_.size()) items_.resize(i + 1);
        return items_[i];
    }
    std::vector<Item> items_;
};

// The list is made once and shared, so filling what GetArgumentList returns fills the message
// itself.
class TCefProcessMessage : public CefRefCounted<ICefProcessMessage> {
public:
    explicit TCefProcessMessage(std::string name) : name_(std::move(name)), args_(CefListValueCreate()) {}
    std::string GetName() const override { return name_; }
    CefRefPtr<ICefListValue> GetArgumentList() const override { return args_; }
private:
    std::string name_;
    CefRefPtr<ICefListValue> args_;
};

void PutU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// The length prefix lets text contain zero bytes; "ab" takes 4 + 2 bytes.
void PutText(std::string& out, const std::string& s) {
    PutU32(out, static_cast<uint32_t>(s.size()));
    out += s;
}

// Keeps a reference to the input, which must outlive the reader. pos never passes s.size().
struct Reader {
    const std::string& s;
    size_t pos = 0;
    bool Take(void* dst, size_t n) {
        // Compares with what is left rather than adding n to pos, so a huge n cannot wrap around;
        // the subtraction holds because pos stays within the string.
        if (s.size() - pos < n) return false;
        std::memcpy(dst, s.data() + pos, n);
        pos += n;
        return true;
    }
    bool Text(std::string& out) {
        uint32_t n = 0;
        if (!Take(&n, 4) || s.size() - pos < n) return false;
        out.assign(s, pos, n);
        pos += n;
        return true;
    }
};

}  // namespace

CefRefPtr<ICefListValue> CefListValueCreate() { return CefRefPtr<ICefListValue>(new TCefListValue); }

CefRefPtr<ICefProcessMessage> CefProcessMessageCreate(const std::string& name) {
    return CefRefPtr<ICefProcessMessage>(new TCefProcessMessage(name));
}

// A message "a" with the single int 7 takes 14 bytes: 4 + 1 for the name, 4 for the count, 1 for
// the type and 4 for the value.
std::string SerializeProcessMessage(const ICefProcessMessage& message) {
    std::string out;
    PutText(out, message.GetName());
    auto args = message.GetArgumentList();
    const size_t n = args->GetSize();
    PutU32(out, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const auto type = args->GetType(i);
        // The enum's number itself goes into the bytes, so renumbering TCefValueType changes the
        // format.
        out.push_back(static_cast<char>(type));
        switch (type) {
        case VTYPE_BOOL: out.push_back(args->GetBool(i) ? 1 : 0); break;
        case VTYPE_INT: { int32_t v = args->GetInt(i); out.append(reinterpret_cast<const char*>(&v), 4); break; }
        case VTYPE_DOUBLE: { double v = args->GetDouble(i); out.append(reinterpret_cast<const char*>(&v), 8); break; }
        case VTYPE_STRING: PutText(out, args->GetString(i)); break;
        // A null item is its type byte alone.
        default: break;
        }
    }
    return out;
}

CefRefPtr<ICefProcessMessage> ParseProcessMessage(const std::string& bytes) {
    Reader r{bytes};
    std::string name;
    uint32_t n = 0;
    if (!r.Text(name) || !r.Take(&n, 4)) return {};
    auto msg = CefProcessMessageCreate(name);
    auto args = msg->GetArgumentList();
    // The count is not used to reserve memory. Each item needs at least its type byte, so a count
    // larger than the data ends at a failed Take.
    for (uint32_t i = 0; i < n; ++i) {
        char type = 0;
        if (!r.Take(&type, 1)) return {};
        switch (type) {
        case VTYPE_NULL: args->SetNull(i); break;
        case VTYPE_BOOL: { char b = 0; if (!r.Take(&b, 1)) return {}; args->SetBool(i, b != 0); break; }
        case VTYPE_INT: { int32_t v = 0; if (!r.Take(&v, 4)) return {}; args->SetInt(i, v); break; }
        case VTYPE_DOUBLE: { double v = 0; if (!r.Take(&v, 8)) return {}; args->SetDouble(i, v); break; }
        case VTYPE_STRING: { std::string v; if (!r.Text(v)) return {}; args->SetString(i, v); break; }
        // An unknown type has no known length, so the items after it could not be located.
        default: return {};
        }
    }
    // Leftover bytes make the whole message malformed.
    if (r.pos != bytes.size()) return {};
    return msg;
}

}  // namespace engine
