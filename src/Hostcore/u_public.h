#pragma once
// Framework helpers: temporary names and GUIDs, the screen snapshot as JPEG, the error box, and
// the stream records of the offline cache's index file.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// The temporary folder ($TMPDIR when absolute, else /tmp) with a trailing "/".
std::string GetTempDir();
// A new random GUID in registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters.
std::string NewGuidText();
// GetTempDir() + NewGuidText() + suffix.
std::string MakeTempFileName(std::string_view suffix);
// A file name that a page chose, inside the temporary folder: only a bare file name is taken
// (no folders, drives, ".." or NUL), so that it cannot point anywhere else. Throws ECorvane.
std::string ConfineToTempDir(std::string_view name);

// The screen rectangle as a JPEG file at `quality` (1 to 100), replacing `file`. Throws
// ECorvane for an empty rectangle, no display, an encoding or a write failure.
void SaveScreenRectAsJpeg(int left, int top, int right, int bottom, int quality, const std::string& file);

// A top-most error box captioned "错误"; the text also goes to the log.
void ShowErrorBox(const std::string& text);

// Stream records, little-endian. A short read throws ECorvane("Stream read error"), a failed
// write ECorvane("Stream write error"), a bad string length ECorvane("读字符串错.").
void WriteInt32(std::ostream& stream, std::int32_t value);
void WriteByte(std::ostream& stream, std::uint8_t value);
void WriteInt64(std::ostream& stream, std::int64_t value);
void WriteAnsiStr(std::ostream& stream, std::string_view value);
void WriteStringField(std::ostream& stream, std::string_view value);
std::int32_t ReadInt32(std::istream& stream);
std::uint8_t ReadByte(std::istream& stream);
std::int64_t ReadInt64(std::istream& stream);
std::string ReadAnsiStr(std::istream& stream);
std::string ReadStringField(std::istream& stream);
