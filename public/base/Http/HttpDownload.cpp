// The resumable file download of the client and the helpers that name and remove its side
// files: F + ".tmp" receives the data, F + ".sdc" (an INI file) remembers what the server
// announced and how much has arrived.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "public/base/Http/DownloadFormat.h"
#include "public/base/Http/HttpClient.h"

namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// Waited before the second attempt when a body ended too short.
constexpr std::int64_t kRestartPauseMs = 1000;
// SideRead cuts to this length, and ReadAnnouncement cuts an entity tag to the same limit before
// it is stored.
constexpr std::size_t kSideFileValueMax = 255;  // values are read into 256 characters

// Empty for a missing path, a failed stat and anything but a regular file, so a directory under
// the target's name does not count as a downloaded file.
std::optional<struct stat> StatFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st;
}

// A file that does not exist counts as removed, so callers need not look first.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

std::string SystemText(int error) { return std::strerror(error); }

// An existing file with the server's size and last-modified time needs no transfer.
bool IsUpToDate(const std::string& path, std::int64_t size, std::time_t modified) {
    // The times must agree to the second, which works because CleanUp stamps a finished file with
    // the server's time. Without a Last-Modified header the time is 0, which matches only a file
    // dated 1970-01-01, so such a file is fetched again.
    auto st = StatFile(path);
    return st && st->st_size == size && st->st_mtime == modified;
}

// Anything but 1 to 18 digits gives 0, so a damaged entry means that nothing is kept. The limit
// also keeps stoll from throwing: 999999999999999999 is still below the 64-bit maximum of
// 9223372036854775807.
std::int64_t ParseSize(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoll(text);
}

// An entity tag as the side file reads it back: the INI service takes the quotes of a value off.
std::string Unquoted(const std::string& value) {
    // The tag "abc" loses its quotes, while W/"abc" starts with W and stays whole.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

// The path form serves a partial file that Probe found already whole, which this job never opens.
void SetModifiedTime(int fd, const std::string& path, std::time_t when) {
    struct timespec times[2];
    times[0].tv_sec = when;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (fd >= 0) ::futimens(fd, times);
    else ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// One call of DownloadFile, from the first report to the last.
class TDownloadJob {
public:
    TDownloadJob(THttpClient& client, const std::u16string& url, const std::u16string& fileName,
                 TDownloadNotifyEvent notify, void* param, IHttpHeader* headers)
        : client_(client), url_(url), notify_(notify), param_(param), headers_(headers) {
        SetTarget(Utf16ToUtf8(fileName));
    }

    // The result, and whether a restart is due.
    std::int32_t Run(bool& restart) {
        // Body returns early from many places; each of them leads to CleanUp, so Body need not
        // release anything itself.
        try {
            Body();
        } catch (const std::exception& e) {
            result_ = -1;
            restart_ = false;
            Notify(dsError, e.what());
        }
        // Runs before the last report because the rename in it can still turn a success into -1.
        CleanUp();
        restart = restart_;
        // A job that asks for a restart stays silent here; the job that follows sends the final
        // report.
        if (!restart_) Notify(dsComplete);
        return result_;
    }

private:
    // Keeps the three paths in step, also when the resume callback names another target: /d/a.zip
    // gives /d/a.zip.tmp and /d/a.zip.sdc.
    void SetTarget(std::string file) {
        file_ = std::move(file);
        temp_ = file_ + ".tmp";
        side_ = file_ + ".sdc";
    }

    std::string SideRead(const char* section, const char* key, const char* def) const {
        std::string v = platform::IniFile(side_).ReadString(section, key, def);
        return v.size() > kSideFileValueMax ? platform::Utf8Cut(v, kSideFileValueMax) : v;
    }
    // Rewritten after every piece, so not flushed to the disk: the data file it describes is not
    // flushed either, so after a power loss neither can be trusted, and a side file that does not
    // match the server only means the download starts over.
    void SideWrite(const char* section, const char* key, const std::string& value) {
        platform::IniFile(side_, platform::Durability::ProcessSafe).WriteString(section, key, value);
    }
    void RemoveSideFile() {
        RemoveFile(side_);
        RemoveFile(side_ + ".lock");  // the INI service's lock beside it
    }

    // Takes a snapshot of the job's fields for the callback. An abort only sets abort_; the
    // download stops where the callers test that flag, not inside this method.
    void Notify(TFileTranState state, const std::string& text = {}) {
        if (!notify_) return;
        if (state == dsFail || state == dsError) client_.SetLastError(text);
        THttpDownloadInfo info;
        info.Flag = 1;
        info.State = state;
        bool before = state == dsBefore;
        info.WorkCount = before ? 0 : start_ + received_;
        info.Count = before ? 0 : announced_;
        info.Param = param_;
        info.StatusText = Utf8ToUtf16(text);
        info.LeftTime = before ? 0 : leftTime_;
        info.LeftTimeStr = platform::Utf8Cut(FormatLeftTime(info.LeftTime), 16);
        info.Speed = before ? 0 : speed_;
        info.SpeedStr = platform::Utf8Cut(FormatSpeed(info.Speed) + "/s", 16);
        info.NoUpdate = noUpdate_;
        info.Result = result_;
        bool abort = false;
        notify_.Code(notify_.Data, info, abort);
        if (abort) abort_ = true;
    }

    void Fail(const std::string& text) {
        // Set before the report so that the receiver already sees -1.
        result_ = -1;
        Notify(dsFail, text);
    }

    void Body() {
        if (file_.empty()) return Fail("下载保存路径为空！");
        std::string folder = platform::ExtractFilePath(temp_);
        // The folder must exist before Transfer creates the partial file in it.
        if (!folder.empty()) platform::ForceDirectories(folder);
        Notify(dsBefore);

        std::string error;
        if (!client_.CreateInternetConnect(url_, connection_, error)) return Fail(error);
        // An abort this early leaves result_ at its initial -1; the value 1 is set only once
        // Transfer has reached its first dsExecuting report.
        if (abort_) return;

        if (client_.FResumeBrokenTransfer) {
            if (!Probe()) return;
        } else {
            // An old side file must go, as it would describe a partial file that Transfer is about
            // to overwrite.
            start_ = 0;
            RemoveSideFile();
        }
        Transfer();
    }

    // The HEAD request of a resumable download and what follows from its answer; false when
    // the download ends here.
    // What the server's If-Range compares: a strong entity tag, else the time of the last change;
    // empty when the answer carries neither, and then a resume could not tell another file.
    std::string Validator() const {
        if (!etag_.empty() && etag_.rfind("W/", 0) != 0) return etag_;
        return modified_ ? FormatHttpTime(modified_) : std::string();
    }

    // An absent time or tag is written as empty text, so that no value of an earlier file lingers
    // in the side file.
    void RecordAnnouncement() {
        SideWrite("server", "ContentLen", std::to_string(announced_));
        SideWrite("server", "LastModified", modified_ ? FormatSideFileTime(modified_) : std::string());
        SideWrite("server", "ETag", etag_);
    }

    // Asks for the file's size, time and tag with HEAD and decides how to go on. True means that
    // Transfer must run, with start_, announced_ and resume_ set for it. False ends the download,
    // either after Fail or with result_ 0 because nothing is left to fetch.
    bool Probe() {
        auto head = client_.OpenRequest(connection_, "HEAD");
        std::uint32_t systemCode = 0;
        if (!client_.SendWithRetries(*head, {}, systemCode)) {
            Fail(systemCode ? "获取下载包信息失败:" + head->LastError().text : std::string("获取下载包信息失败!"));
            return false;
        }
        ReadAnnouncement(*head);
        if (announced_ > client_.FMaxDownloadSize) {
            Fail("超过下载文件大小限制！");
            return false;
        }
        // complete_ stays false here, so CleanUp neither renames a partial file nor touches the
        // existing one.
        if (IsUpToDate(file_, announced_, modified_)) {
            result_ = 0;
            noUpdate_ = true;
            return false;
        }

        bool handled = false;
        // The callback works on copies, so an unhandled call leaves the object name and the sizes
        // as they were. A new file name moves the side paths before the checks below look at them.
        if (client_.FOnResumeBrokenTransfer) {
            std::u16string object = Utf8ToUtf16(connection_.objectName);
            std::u16string file = Utf8ToUtf16(file_);
            TIntfPtr<IHttpHeader> headers = headers_;
            std::uint32_t startSize = 0;
            auto contentLen = static_cast<std::uint32_t>(announced_);
            bool needResume = false;
            client_.FOnResumeBrokenTransfer.Code(client_.FOnResumeBrokenTransfer.Data, &client_, object, file, param_,
                                                 u"GET", headers, startSize, contentLen, needResume, handled);
            SetTarget(Utf16ToUtf8(file));
            headers_ = headers;
            // A handled answer also skips the side-file comparison, so the receiver's offset is
            // used as given.
            if (handled) {
                connection_.objectName = Utf16ToUtf8(object);
                start_ = startSize;
                announced_ = contentLen;
                resume_ = needResume;
            }
        }
        // Without an announced size a partial file cannot be measured against anything, so it is
        // dropped and the transfer starts from 0.
        if (!handled && announced_ > 0 && StatFile(temp_) && StatFile(side_)) {
            // Only the same file continues: the size and every validator the server gives must match.
            bool consistent = SideRead("server", "ContentLen", "0") == std::to_string(announced_) &&
                              (modified_ == 0 || SideRead("server", "LastModified", "") == FormatSideFileTime(modified_)) &&
                              SideRead("server", "ETag", "") == Unquoted(etag_) && !Validator().empty();
            if (consistent) {
                // The smaller number is the part both files vouch for. If a resume cut the partial
                // file from 200000 to 134464 bytes and stopped before its first piece, the side
                // file still says 200000, and 134464 is used.
                std::int64_t present =
                    std::min<std::int64_t>(StatFile(temp_)->st_size, ParseSize(SideRead("download", "downloadedSize", "0")));
                // The earlier run got every byte but did not finish. complete_ makes CleanUp stamp
                // and rename the partial file without a GET.
                if (present == announced_) {
                    start_ = present;
                    result_ = 0;
                    noUpdate_ = true;
                    complete_ = true;
                    return false;
                }
                // Steps back by one buffer so that the end of the earlier run is fetched again:
                // with 200000 bytes present and a buffer of 65536, the resume starts at 134464. A
                // partial file larger than announced passes neither test and starts over.
                if (present < announced_) {
                    resume_ = true;
                    std::int64_t step = client_.FDownloadBufferSize;
                    start_ = present > step ? present - step : 0;
                }
            }
        }
        RecordAnnouncement();
        if (!resume_) RemoveFile(temp_);
        return true;
    }

    // Used for the HEAD answer and for a whole GET answer, but not for a 206, whose Content-Length
    // counts only the part sent. A missing header resets its field, so nothing of an earlier
    // answer remains.
    void ReadAnnouncement(inet::THttpRequest& request) {
        std::uint64_t length = 0;
        announced_ = request.QueryContentLength(length) ? static_cast<std::int64_t>(length) : 0;
        std::time_t modified = 0;
        modified_ = request.QueryLastModified(modified) ? modified : 0;
        std::string etag;
        etag_ = request.QueryHeader("ETag", etag) ? etag.substr(0, kSideFileValueMax) : std::string();
    }

    // Whether a 206 answer is a part of the file the resume started from.
    bool SameFile(inet::THttpRequest& answer) const {
        // A header that the 206 lacks is no sign of another file; one that is present must match
        // what Probe recorded.
        std::string etag;
        if (answer.QueryHeader("ETag", etag) && etag != etag_) return false;
        std::time_t modified = 0;
        return !answer.QueryLastModified(modified) || modified == modified_;
    }

    // Sends the GET, decides from the answer whether the partial file continues, opens it
    // accordingly and hands over to ReadBody. It calls itself at most once, because the repeat
    // runs with resume_ false and so cannot be ranged.
    void Transfer() {
        request_ = client_.OpenRequest(connection_, "GET");
        if (!client_.AddRequestHeaders(*request_, headers_.get(), resume_ ? start_ : 0))
            return Fail("组织请求头失败！");
        // A server whose file changed since the side file was written answers the whole new file.
        bool ranged = resume_ && start_ > 0;
        if (ranged && !Validator().empty() &&
            !request_->AddRequestHeaders("If-Range:" + Validator(), inet::HTTP_ADDREQ_FLAG_ADD | inet::HTTP_ADDREQ_FLAG_REPLACE))
            return Fail("组织请求头失败！");
        std::uint32_t systemCode = 0;
        if (!client_.SendWithRetries(*request_, {}, systemCode)) {
            if (client_.FLastError.empty())
                client_.SetLastError(systemCode ? "发送下载请求失败:" + request_->LastError().text
                                                : std::string("发送下载请求失败!"));
            return Fail(client_.FLastError);
        }
        std::uint32_t status = 0;
        request_->QueryStatusCode(status);
        // A resume at offset 0 asks for no range, so a plain 200 is the right answer there and
        // does not come this way.
        if (ranged && status != 206) {
            // The server sent the whole file instead of the range: start over from 0.
            resume_ = false;
            start_ = 0;
        } else if (ranged && !SameFile(*request_)) {
            // A part of another file (a server that ignored If-Range): asked again, whole.
            resume_ = false;
            start_ = 0;
            RemoveFile(temp_);
            request_.reset();
            return Transfer();
        }

        if (resume_) {
            // Opened without O_TRUNC, since the bytes below start_ are kept.
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            // Whatever lay beyond the start offset is received again.
            if (fd_ >= 0 && (::ftruncate(fd_, start_) != 0 || ::lseek(fd_, start_, SEEK_SET) != start_)) {
                // close may overwrite errno, and the message below is built from it.
                int e = errno;
                ::close(fd_);
                fd_ = -1;
                errno = e;
            }
        } else {
            // The whole answer speaks for itself: its size and time replace those of the HEAD
            // request, or supply them when resuming is off and no HEAD was sent.
            ReadAnnouncement(*request_);
            // The side file describes the file now arriving, for a later resume.
            if (client_.FResumeBrokenTransfer) RecordAnnouncement();
            // The size must be known here, or an empty file with a matching time would pass as up
            // to date.
            if (announced_ != 0 && IsUpToDate(file_, announced_, modified_)) {
                result_ = 0;
                noUpdate_ = true;
                return;
            }
            // An existing F stays until the new file is complete and replaces it.
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        if (fd_ < 0) {
            int e = errno;
            return Fail(e ? "创建下载文件失败:" + SystemText(e) : std::string("创建下载文件失败!"));
        }
        std::uint32_t pieceSize = client_.FDownloadBufferSize;
        // A read into an empty buffer could only yield 0 bytes, which ReadBody takes for the end
        // of the data.
        if (pieceSize == 0) return Fail("创建缓冲区失败!");
        std::vector<char> buffer(pieceSize);

        Notify(dsExecuting);
        // The partial file stays on disk after an abort, and a later resumable call can continue
        // from it.
        if (abort_) {
            result_ = 1;
            return;
        }
        ReadBody(buffer);
    }

    void ReadBody(std::vector<char>& buffer) {
        platform::Clock& clock = platform::GetClock();
        // Speed and time left come from a window that restarts after a second or more, so they
        // follow changes in the line.
        std::int64_t windowStart = clock.TickMs();
        std::int64_t windowBytes = 0;
        for (;;) {
            std::uint32_t n = 0;
            if (!request_->Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), n)) {
                // A body cut short is judged by its size below; any other failure ends here.
                bool cutShort = request_->LastError().code == inet::ERROR_INTERNET_CONNECTION_ABORTED && announced_ > 0;
                if (!cutShort) {
                    const std::string& text = request_->LastError().text;
                    return Fail(text.empty() ? std::string("从网络读取文件失败!") : "从网络读取文件失败:" + text);
                }
                n = 0;
            }
            if (n == 0) return EndOfData();

            // A write that takes fewer bytes than asked ends the download; the rest is not tried
            // again.
            ssize_t written = ::write(fd_, buffer.data(), n);
            if (written < 0) return Fail("写文件失败:" + SystemText(errno));
            if (static_cast<std::uint32_t>(written) != n)
                return Fail("期待写入[" + std::to_string(n) + "]与实际写入[" + std::to_string(written) + "]大小不一致！");
            received_ += n;
            // Recorded after the write, so a stop between the two leaves the count too small
            // rather than too large, and a resume merely fetches some bytes twice.
            if (client_.FResumeBrokenTransfer) SideWrite("download", "downloadedSize", std::to_string(start_ + received_));

            windowBytes += n;
            std::int64_t now = clock.TickMs();
            std::int64_t age = now - windowStart;
            if (age >= 1000) {
                // With 6000000 bytes remaining and 2000000 received in a window of 1000 ms, the
                // time left is 3000 ms and the speed 2000000 bytes per second. windowBytes cannot
                // be 0, as the piece just read has been added.
                std::int64_t remaining = announced_ - start_ - received_;
                leftTime_ = announced_ > 0 && remaining >= 0
                                ? std::llround(static_cast<double>(remaining) / static_cast<double>(windowBytes) *
                                               static_cast<double>(age))
                                : -1;
                speed_ = std::llround(static_cast<double>(windowBytes) / static_cast<double>(age) * 1000.0);
                windowStart = now;
                windowBytes = 0;
            }
            // age still holds the value from before a window restart. A piece arriving 300 ms into
            // a window is not reported, one at 600 ms is, and so is the one that closes the
            // window.
            if (age > 500) Notify(dsExecuting);
            if (abort_) {
                result_ = 1;
                return;
            }
        }
    }

    // Judges the download by the size of the file on disk, so the part kept from an earlier run
    // counts: a resume at 134464 of 300000 bytes must have added 165536.
    void EndOfData() {
        Notify(dsExecuting);
        struct stat st {};
        ::fstat(fd_, &st);
        std::int64_t size = st.st_size;
        // When the server announced no size, whatever arrived is accepted as the whole file.
        if (announced_ == 0 || size == announced_) {
            result_ = 0;
            complete_ = true;
            RemoveSideFile();
            return;
        }
        // Too much data cannot be continued, so the partial file and its side file both go and the
        // next call starts from 0.
        if (size > announced_) {
            // The previous good file, if any, stays.
            ::close(fd_);
            fd_ = -1;
            RemoveFile(temp_);
            RemoveSideFile();
            return Fail("下载文件大于服务器上记录的大小，请重试!");
        }
        // The first short body asks for a restart and keeps the partial file, from which a
        // resumable download continues. The counter lives in the client because the job itself
        // ends between the two attempts. A second short body resets it and fails.
        if (client_.FDownloadRetryTimes == 0) {
            client_.FDownloadRetryTimes = 1;
            restart_ = true;
            return;
        }
        client_.FDownloadRetryTimes = 0;
        Fail("下载文件小于服务器上记录的大小，请重试!");
    }

    // Runs after every outcome, and renames only when result_ is 0 and complete_ is set.
    void CleanUp() {
        try {
            bool finished = result_ == 0 && complete_;
            if (fd_ >= 0) {
                // Stamped after the last write, which would change the time again, and before the
                // rename, so that the target never appears under its name with a wrong time.
                if (finished && modified_) SetModifiedTime(fd_, temp_, modified_);
                ::close(fd_);
                fd_ = -1;
            } else if (finished && modified_) {
                SetModifiedTime(-1, temp_, modified_);
            }
            // The request goes before the connection it was opened on.
            request_.reset();
            connection_ = THttpClient::TConnection{};
            // The partial file lies in the target's folder, so the rename replaces an existing
            // file in one step. A failure sets result_ to -1 before the final report.
            if (finished && ::rename(temp_.c_str(), file_.c_str()) != 0) Fail("删除[" + file_ + "]文件失败:" + SystemText(errno));
        } catch (const std::exception& e) {
            result_ = -1;
            restart_ = false;
            Notify(dsError, e.what());
        }
    }

    THttpClient& client_;
    std::u16string url_;
    std::string file_, temp_, side_;
    TDownloadNotifyEvent notify_;
    void* param_;
    TIntfPtr<IHttpHeader> headers_;
    THttpClient::TConnection connection_;
    std::unique_ptr<inet::THttpRequest> request_;
    // -1 while no file is open; CleanUp uses this to choose between descriptor and path.
    int fd_ = -1;
    std::int32_t result_ = -1;
    bool abort_ = false;
    bool restart_ = false;
    // The partial file is kept up to start_. It can be true with start_ 0, when less than one
    // buffer had arrived.
    bool resume_ = false;
    bool noUpdate_ = false;
    // The partial file holds the whole download and still needs its final name. noUpdate_ alone
    // does not say that: it is also set when the target was already current.
    bool complete_ = false;
    std::int64_t start_ = 0;
    std::int64_t announced_ = 0;
    std::int64_t received_ = 0;
    std::time_t modified_ = 0;
    std::string etag_;
    std::int64_t leftTime_ = 0;
    std::int64_t speed_ = 0;
};

std::int32_t THttpClient::DownloadFile(const std::u16string& AUrl, const std::u16string& AFileName,
                                       TDownloadNotifyEvent ADownloadNotify, void* AParam, IHttpHeader* AHeaders) {
    // Reset here and not in DownloadOnce, where a restart would forget the first attempt and could
    // repeat without end.
    FDownloadRetryTimes = 0;
    return DownloadOnce(AUrl, AFileName, ADownloadNotify, AParam, AHeaders);
}

std::int32_t THttpClient::DownloadOnce(const std::u16string& AUrl, const std::u16string& AFileName,
                                       TDownloadNotifyEvent ADownloadNotify, void* AParam, IHttpHeader* AHeaders) {
    bool restart = false;
    std::int32_t result;
    {
        // The inner block destroys the job before the pause, so nothing of the first attempt is
        // held while the second one runs.
        TDownloadJob job(*this, AUrl, AFileName, ADownloadNotify, AParam, AHeaders);
        result = job.Run(restart);
    }
    if (!restart) return result;
    platform::GetClock().SleepMs(kRestartPauseMs);
    // Goes at most one level deep, since a second short body fails instead of asking for another
    // restart.
    return DownloadOnce(AUrl, AFileName, ADownloadNotify, AParam, AHeaders);
}

// Covers the target, the partial file, the side file and its lock. The answer is true even if a
// removal fails.
bool THttpClient::DeleteDownloadFile(const std::u16string& AFileName) {
    std::string file = Utf16ToUtf8(AFileName);
    RemoveFile(file);
    RemoveFile(file + ".tmp");
    RemoveFile(file + ".sdc");
    RemoveFile(file + ".sdc.lock");
    return true;
}

std::u16string THttpClient::GetDownloadConfigFile(const std::u16string& ADownloadFile) { return ADownloadFile + u".sdc"; }

std::u16string THttpClient::GetTempDownloadFile(const std::u16string& ADownloadFile) { return ADownloadFile + u".tmp"; }

std::uint32_t THttpClient::GetDownloadFileSize(const std::u16string& ADownloadFile) {
    std::string file = Utf16ToUtf8(ADownloadFile);
    // The partial file comes first, so during a download this gives the bytes so far even if an
    // older target exists. Only the low 32 bits are returned: 5368709120 bytes read as 1073741824.
    // With neither file the answer is 0.
    auto st = StatFile(file + ".tmp");
    if (!st) st = StatFile(file);
    return st ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(st->st_size) & 0xFFFFFFFFu) : 0;
}
