/*
 * Reads and writes one body of bytes as text, number, boolean, date or JSON. The bytes sit in an
 * engine post-data element or, for a file element, in a file the constructor opens; while FFile is
 * open the readers use it, and a write or Clear closes it and goes on with the element. The
 * number, boolean and date getters parse the whole of Bytes() and answer 0 or false for text that
 * does not fit. Typed setters format to text and go through Store, which also announces the mime
 * type.
 */
#include "Hostcore/native/WebPostData.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/FileNames.h"
#include "script/TextFormat.h"

namespace {

std::string_view Trimmed(std::string_view s) { return platform::TrimChars(s, " \t\r\n"); }

// Strict parse of the whole text: outer blanks and a leading "+", which from_chars refuses, are
// dropped first, and anything behind the number fails. " 42" gives 42; "42px" fails but has
// already changed v, so callers must test the result.
bool ParseInt64(std::string_view s, std::int64_t& v) {
    s = Trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool ParseDouble(std::string_view s, double& v) {
    s = Trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// Reads up to `count` numbers separated by `sep`; answers how many there were.
int ReadNumbers(std::string_view s, char sep, int* out, int count) {
    int n = 0;
    while (n < count) {
        std::size_t at = s.find(sep);
        std::string_view part = s.substr(0, at);
        std::int64_t v = 0;
        if (!ParseInt64(part, v) || v < 0 || v > 100000) return -1;
        out[n++] = static_cast<int>(v);
        if (at == std::string_view::npos) return n;
        s = s.substr(at + 1);
    }
    // Reached when a separator still follows the last wanted number: "1/2/3/4" with count 3 is
    // refused. Fewer numbers return above: "12:30" gives 2 and leaves out[2] as the caller set it.
    return -1;
}

}  // namespace

// 15 significant digits hide binary rounding, so 0.1 + 0.2 is written as 0.3; to_chars uses "."
// whatever the locale.
std::string FormatBodyFloat(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string FormatBodyDateTime(TDateTime value) {
    int y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0, ms = 0;
    script::DecodeDateValue(value, y, m, d);
    script::DecodeTimeValue(value, hh, nn, ss, ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", y, m, d, hh, nn, ss);
    return buf;
}

TDateTime ParseBodyDateTime(std::string_view text) {
    text = Trimmed(text);
    const std::size_t blank = text.find(' ');
    int date[3] = {0, 0, 0}, time[3] = {0, 0, 0};
    if (ReadNumbers(text.substr(0, blank), '/', date, 3) != 3) return 0;
    if (blank != std::string_view::npos) {
        const int n = ReadNumbers(Trimmed(text.substr(blank + 1)), ':', time, 3);
        if (n < 2 || time[0] > 23 || time[1] > 59 || time[2] > 59) return 0;
    }
    try {
        const double day = script::EncodeDateValue(date[0], date[1], date[2]);
        const double part = (time[0] * 3600.0 + time[1] * 60.0 + time[2]) / 86400.0;
        // Days before 1899-12-30 are negative while the time part counts away from zero:
        // 1899/12/29 06:00 is day -1 and part 0.25, giving -1.25.
        return day >= 0 ? day + part : day - part;
    } catch (...) {
        return 0;
    }
}

// A null element is replaced by a new empty one, so the other methods use FPostData without
// testing it.
TWebPostData::TWebPostData(engine::CefRefPtr<engine::ICefPostDataElement> element, TOnSetMimeType setMimeType)
    : FPostData(element ? element : engine::CefPostDataElementCreate()), FSetMimeType(std::move(setMimeType)) {
    if (FPostData->GetType() == engine::PDE_TYPE_FILE) {
        FFile = std::fopen(FPostData->GetFile().c_str(), "rb");
        if (!FFile) throw ECorvane("cannot open file [" + FPostData->GetFile() + "]: " + std::strerror(errno));
    }
}

TWebPostData::~TWebPostData() { CloseFile(); }

void TWebPostData::CloseFile() {
    if (FFile) std::fclose(FFile);
    FFile = nullptr;
}

std::uint32_t TWebPostData::GetSize() {
    if (FFile) {
        struct stat st{};
        if (fstat(fileno(FFile), &st) == 0) return static_cast<std::uint32_t>(st.st_size);
        return 0;
    }
    return static_cast<std::uint32_t>(FPostData->GetBytesCount());
}

// A file is read on from where the last call stopped, so repeated calls walk through it; Bytes()
// sets it back to the start.
std::uint32_t TWebPostData::GetBytes(std::uint32_t size, void* bytes) {
    if (!bytes || size == 0) return 0;
    if (FFile) return static_cast<std::uint32_t>(std::fread(bytes, 1, size, FFile));
    return static_cast<std::uint32_t>(FPostData->GetBytes(bytes, size));
}

std::string TWebPostData::Bytes() {
    if (FFile) {
        std::string all(GetSize(), '\0');
        std::rewind(FFile);
        all.resize(std::fread(all.data(), 1, all.size(), FFile));
        std::rewind(FFile);
        return all;
    }
    std::string all(FPostData->GetBytesCount(), '\0');
    all.resize(FPostData->GetBytes(all.data(), all.size()));
    return all;
}

void TWebPostData::TakeBytes(std::string bytes) { SetBytes(static_cast<std::uint32_t>(bytes.size()), bytes.data()); }

void TWebPostData::SetBytes(std::uint32_t size, const void* bytes) {
    // Closed first, because an open FFile would go on hiding the new bytes from the getters.
    CloseFile();
    if (size == 0 || !bytes) FPostData->SetToEmpty();
    else FPostData->SetToBytes(bytes, size);
    FByteCount = size;
}

void TWebPostData::SetBytesFromFile(const WideString& filename) {
    const std::string path = Utf8(filename);
    std::optional<std::string> content = platform::ReadWholeFile(path);
    if (!content) throw ECorvane("cannot read file [" + path + "]");
    // SetBytes counts in 32 bits: a size of 4294967296 would be cast to 0. Failing here leaves the
    // old body as it was.
    if (content->size() > UINT32_MAX) throw ECorvane("file [" + path + "] is too large");
    SetBytes(static_cast<std::uint32_t>(content->size()), content->data());
}

void TWebPostData::SaveBtyesToFile(const WideString& filename) {
    const std::string path = Utf8(filename);
    const std::string folder = platform::ExtractFilePath(path);
    if (!folder.empty() && !platform::ForceDirectories(folder)) throw ECorvane("cannot create folder [" + folder + "]");
    // Written beside and renamed over the old file, so that it is never left half written.
    platform::WriteFileAtomic(path, Bytes());
}

void TWebPostData::Clear() {
    CloseFile();
    FPostData->SetToEmpty();
    FByteCount = 0;
}

WideString TWebPostData::GetS() { return Utf16(Bytes()); }
WideString TWebPostData::GetJSON() { return GetS(); }

bool TWebPostData::GetB() {
    // Copied into a string because the view from Trimmed points into the temporary of Bytes(),
    // which ends with this statement.
    const std::string s = std::string(Trimmed(Bytes()));
    if (platform::SameTextAscii(s, "true")) return true;
    if (platform::SameTextAscii(s, "false")) return false;
    double v = 0;
    return ParseDouble(s, v) && v != 0;
}

// Nothing is rounded or clamped: "3.7" and "3000000000" both give 0.
std::int32_t TWebPostData::GetI() {
    std::int64_t v = 0;
    if (!ParseInt64(Bytes(), v) || v < INT32_MIN || v > INT32_MAX) return 0;
    return static_cast<std::int32_t>(v);
}

double TWebPostData::GetD() {
    double v = 0;
    // from_chars also accepts "inf" and "nan"; isfinite turns these into 0.
    return ParseDouble(Bytes(), v) && std::isfinite(v) ? v : 0;
}

TDateTime TWebPostData::GetDT() { return ParseBodyDateTime(Bytes()); }

// The bytes are in place before the listener hears of them. It hears text/plain first and then the
// special type, so the last call decides: SetI(5) ends with application/integer.
void TWebPostData::Store(const std::string& text, const char16_t* mimeType) {
    SetBytes(static_cast<std::uint32_t>(text.size()), text.data());
    if (!FSetMimeType) return;
    if (std::u16string_view(mimeType) != u"text/plain") FSetMimeType(u"text/plain");
    FSetMimeType(mimeType);
}

void TWebPostData::SetS(const WideString& Value) { Store(Utf8(Value), u"text/plain"); }
void TWebPostData::SetB(bool Value) { Store(Value ? "true" : "false", u"application/boolean"); }
void TWebPostData::SetD(double Value) { Store(FormatBodyFloat(Value), u"application/float"); }
void TWebPostData::SetI(std::int32_t Value) { Store(std::to_string(Value), u"application/integer"); }
void TWebPostData::SetDT(TDateTime Value) { Store(FormatBodyDateTime(Value), u"application/datetime"); }
void TWebPostData::SetJSON(const WideString& Value) { Store(Utf8(Value), u"application/json"); }
