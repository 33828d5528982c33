/*
 * Writes a run's results below one open folder descriptor, so files are found relative to that
 * descriptor and not by path. Create makes the folder and opens the log and the timings, and has
 * to succeed before other writes can. SetJobs settles the file name parts that ResultText then
 * looks up for its streams and pages. Running files grow through Append, which can take a partial
 * write back, while whole files go through WriteFiles, which renames finished temporaries. A
 * failed write goes through Fail into m_Failure, and once that is set Log, Timing and ResultText
 * refuse, while WriteFiles still tries.
 */
#include "ResultsFolder.h"

#include "KXTextFormat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zrvconsole {

namespace {

bool MakeFolder(const std::string& path)
{
    // EEXIST also comes for a plain file of that name; Create notices that when it opens the base
    // with O_DIRECTORY.
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

bool MakeFolders(const std::string& path)
{
    // The search starts at 1 so that the slash of an absolute path does not give an empty name.
    // "a/b/c" makes "a", then "a/b", then the whole path; a parent's failure is not looked at,
    // since the last mkdir fails too if a parent is missing.
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        MakeFolder(path.substr(0, pos));
    return MakeFolder(path);
}

// The temporary name beside a file of the folder ("pages/.x.html.part").
std::string PartName(const std::string& name)
{
    // The temporary stays in the same subfolder as its file, so the rename only changes a name
    // there. Without a slash the leaf starts at 0: "summary.txt" gives ".summary.txt.part".
    const size_t slash = name.rfind('/');
    const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, leaf) + "." + name.substr(leaf) + ".part";
}

// Whether a file name keeps the character beyond ASCII: not one a line
// shows escaped (a control, a direction mark or a separator), a blank, an
// invisible format character or a special.
bool KeptBeyondAscii(char32_t cp)
{
    if (kxproto::IsLineControl(cp))
        return false;
    // Both ends of a range belong to it; a single character is its own start and end.
    static const char32_t dropped[][2] = {
        {0xA0, 0xA0},     {0xAD, 0xAD},     {0x1680, 0x1680}, {0x180E, 0x180E}, {0x2000, 0x200D},
        {0x202F, 0x202F}, {0x205F, 0x2065}, {0x206A, 0x206F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF},
        {0xFFF0, 0xFFFF}, {0xE0000, 0xE007F},
    };
    for (const auto& range : dropped)
        if (cp >= range[0] && cp <= range[1])
            return false;
    return true;
}

// Writes the bytes whole; false with errno set when a write fails.
bool WriteAll(int fd, const std::string& text)
{
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, yet the callers build their message from it.
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// The failure of a write of path, with the system's reason (errno).
std::string WriteError(const std::string& path) { return "cannot write " + path + ": " + std::strerror(errno); }

// A field with a comma, a quote or a line end (CR too) is quoted.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    // A quote inside the field is doubled: a"b becomes "a""b".
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

void ResultsFolder::Descriptor::Reset(int fd)
{
    Close();
    m_nFd = fd;
}

bool ResultsFolder::Descriptor::Close()
{
    // The number is forgotten before the close, so a second Close or the destructor cannot close
    // it again when another file may already have it.
    const int fd = m_nFd;
    m_nFd = -1;
    return fd < 0 || ::close(fd) == 0;
}

ResultsFolder::~ResultsFolder() { Close(); }

void ResultsFolder::Close()
{
    // m_Folder stays open here, because Discard still unlinks files through it after this call.
    m_Log.Reset();
    m_Timings.Reset();
    m_Kept.clear();
}

bool ResultsFolder::OpenIn(Descriptor& file, const std::string& name, int flags) const
{
    // The mode is cut down by the umask. When file held nothing before, Reset makes no close call
    // and the errno of a failed open reaches the caller unchanged.
    file.Reset(::openat(m_Folder.Fd(), name.c_str(), flags | O_CLOEXEC, 0666));
    return file.Fd() >= 0;
}

bool ResultsFolder::MakeSubfolder(const char* name)
{
    if (::mkdirat(m_Folder.Fd(), name, 0777) == 0 || errno == EEXIST)
        return true;
    return Fail("cannot create " + m_Path + "/" + name + ": " + std::strerror(errno));
}

bool ResultsFolder::Fail(const std::string& error)
{
    // Later failures are often only consequences, so the first one stands. The constant false lets
    // a caller report and return in one statement.
    if (m_Failure.empty())
        m_Failure = error;
    return false;
}

bool ResultsFolder::Append(int fd, const std::string& name, const std::string& text)
{
    // The end before the write is the length to cut back to. If it cannot be found, nothing is
    // written and nothing needs taking back.
    const off_t before = ::lseek(fd, 0, SEEK_END);
    if (before >= 0 && WriteAll(fd, text))
        return true;
    // The message is built first, since ftruncate and lseek may change errno.
    const std::string error = WriteError(m_Path + "/" + name);
    if (before >= 0 && ::ftruncate(fd, before) == 0)
        ::lseek(fd, before, SEEK_SET);
    return Fail(error);
}

void ResultsFolder::Discard()
{
    if (m_Folder.Fd() < 0)
        return;
    Close();
    // Nothing but what Create and the caller wrote before the run is there.
    for (const char* name : {"log.txt", "timings.csv", "test.json"})
        ::unlinkat(m_Folder.Fd(), name, 0);
    // A folder that took the name since is not the run's.
    struct stat made {}, named {};
    // Device and inode together tell whether the path still leads to the open folder. rmdir
    // removes only an empty folder, so one holding anything else stays.
    if (::fstat(m_Folder.Fd(), &made) == 0 && ::stat(m_Path.c_str(), &named) == 0 && made.st_dev == named.st_dev &&
        made.st_ino == named.st_ino)
        ::rmdir(m_Path.c_str());
    m_Folder.Reset();
    m_Path.clear();
}

std::string ResultsFolder::FilePart(const std::string& name)
{
    const size_t kMaxBytes = 100;
    // The leading "_" keeps the result from being empty or hidden and counts towards the limit:
    // ".a/b" becomes "_.a_b".
    std::string out = name.empty() || name[0] == '.' ? "_" : "";
    for (size_t i = 0, n = 1; i < name.size(); i += n) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        std::string piece;
        if (c < 0x80) {
            n = 1;
            piece = std::isalnum(c) || c == '-' || c == '.' ? std::string(1, static_cast<char>(c)) : "_";
        } else {
            char32_t cp = 0;
            n = kxproto::Utf8Char(name, i, cp);
            // kept has to be settled before n is raised to 1, which is there so that the loop
            // moves on past a byte that starts no valid character. A refused character gives one
            // '_' per byte, so U+3000 becomes "___".
            const bool kept = n > 0 && KeptBeyondAscii(cp);
            n = std::max<size_t>(n, 1);
            piece = kept ? name.substr(i, n) : std::string(n, '_');
        }
        // Stopping before the piece is added keeps a character of several bytes from being cut: at
        // 99 bytes a two-byte one no longer fits.
        if (out.size() + piece.size() > kMaxBytes)
            break;
        out += piece;
    }
    return out;
}

// Both lists are counted before a part is given out, so that each job of a clash gets a number,
// the first one included. New jobs "a b" and "a/b" both give "a_b", counted 2, and become "a_b~1"
// and "a_b~2". Jobs known from an earlier step are left out, as they keep their part.
void ResultsFolder::SetJobs(const std::vector<std::string>& jobs, const std::vector<std::string>& setupJobs)
{
    // How many of the jobs new to the folder each plain part would name.
    std::map<std::string, int> named;
    for (const std::string& job : jobs)
        if (!m_JobParts.count(job))
            ++named[FilePart(job)];
    for (const std::string& job : setupJobs)
        if (!m_SetupParts.count(job))
            ++named[FilePart(job)];
    AddParts(jobs, m_JobParts, named, "~");
    AddParts(setupJobs, m_SetupParts, named, "~s");
}

void ResultsFolder::AddParts(const std::vector<std::string>& jobs, JobParts& parts, std::map<std::string, int>& named,
                             const char* marker)
{
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (parts.count(jobs[i]))
            continue;
        const std::string plain = FilePart(jobs[i]);
        std::string part = plain;
        // The count finds clashes within this step, m_TakenParts those with earlier steps and with
        // the other list. If "a b" took "a_b" in step 1, a new "a/b" that is second in step 2
        // becomes "a_b~2".
        if (named[plain] > 1 || m_TakenParts.count(plain)) {
            // The job's number (no plain part has a '~'), or the next one
            // free when a job of an earlier step has it.
            size_t number = i + 1;
            while (m_TakenParts.count(plain + marker + std::to_string(number)))
                ++number;
            part = plain + marker + std::to_string(number);
        }
        parts[jobs[i]] = part;
        m_TakenParts.insert(part);
    }
}

bool ResultsFolder::MakeRunFolder(const Descriptor& base, const std::string& baseName, const std::string& stem,
                                  std::string& error)
{
    // mkdirat both tests and takes the name, so two runs started in the same second cannot share a
    // folder: the second gets the stem with "-2". After "-999" the loop ends with errno still
    // EEXIST for the message.
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
        m_Path = baseName + "/" + name;
        if (::mkdirat(base.Fd(), name.c_str(), 0777) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // O_NOFOLLOW refuses a symbolic link that took the name after the mkdirat.
        m_Folder.Reset(::openat(base.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (m_Folder.Fd() >= 0)
            return true;
        // unlinkat may change errno, and the message below needs the reason of the open.
        const int reason = errno;
        ::unlinkat(base.Fd(), name.c_str(), AT_REMOVEDIR);
        errno = reason;
        break;
    }
    error = "cannot create the results folder " + m_Path + ": " + std::strerror(errno);
    return false;
}

bool ResultsFolder::Create(const std::string& base, const std::string& testName, std::string& error)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    if (!MakeFolders(base)) {
        error = "cannot create the results folder " + base + ": " + std::strerror(errno);
        return false;
    }
    const Descriptor baseFolder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (baseFolder.Fd() < 0) {
        error = "cannot create the results folder " + base + ": " + std::strerror(errno);
        return false;
    }
    if (!MakeRunFolder(baseFolder, base, FilePart(testName) + "-" + stamp, error))
        return false;
    for (const auto& file : {std::make_pair(&m_Log, "log.txt"), std::make_pair(&m_Timings, "timings.csv")}) {
        if (!OpenIn(*file.first, file.second, O_WRONLY | O_CREAT | O_TRUNC)) {
            // The message needs m_Path, which Discard clears, so it is built first.
            error = WriteError(m_Path + "/" + file.second);
            Discard();
            return false;
        }
    }
    // These eleven columns and their order must match the rows Timing writes.
    if (!Append(m_Timings.Fd(), "timings.csv",
                "step,end_s,job,count,failures,avg_ms,p50_ms,p95_ms,p99_ms,max_ms,avg_response_ms\n")) {
        error = m_Failure;
        Discard();
        return false;
    }
    return true;
}

bool ResultsFolder::Log(const std::string& line)
{
    return m_Log.Fd() >= 0 && !Failed() && Append(m_Log.Fd(), "log.txt", line + "\n");
}

bool ResultsFolder::Timing(int step, double endSeconds, const std::string& job, const kxmeasure::JobTally& tally)
{
    if (m_Timings.Fd() < 0 || Failed())
        return false;
    // The first five columns. Six more follow; with no success they are six commas, so that each
    // row keeps eleven fields.
    std::string row = kxproto::Format("%d,%.3f,%s,%llu,%llu", step, endSeconds, CsvField(job).c_str(),
                                      static_cast<unsigned long long>(tally.Count()),
                                      static_cast<unsigned long long>(tally.Failures()));
    // Times only where something succeeded.
    if (tally.Successes() > 0)
        row += kxproto::Format(",%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\n", tally.AverageMs(), tally.QuantileMs(0.5),
                               tally.QuantileMs(0.95), tally.QuantileMs(0.99), tally.MaxMs(),
                               tally.AverageResponseMs());
    else
        row += ",,,,,,\n";
    return Append(m_Timings.Fd(), "timings.csv", row);
}

bool ResultsFolder::ResultText(int user, const std::string& job, const std::string& text, bool setup)
{
    if (m_Folder.Fd() < 0 || Failed())
        return false;
    const JobParts& parts = setup ? m_SetupParts : m_JobParts;
    // A job that SetJobs was not given falls back to its plain part, without protection against a
    // clash.
    const auto part = parts.find(job);
    const std::string stream =
        "user" + std::to_string(user) + "-" + (part != parts.end() ? part->second : FilePart(job));
    if (!MakeSubfolder("streams"))
        return false;
    const std::string streamFile = "streams/" + stream + ".txt";
    bool appended = false;
    {
        // The inner block closes the stream before the page is written.
        Descriptor file;
        if (!OpenIn(file, streamFile, O_WRONLY | O_CREAT | O_APPEND))
            return Fail(WriteError(m_Path + "/" + streamFile));
        appended = Append(file.Fd(), streamFile, text);
        // A stream the failure left empty was not there before.
        struct stat st {};
        if (!appended && ::fstat(file.Fd(), &st) == 0 && st.st_size == 0)
            ::unlinkat(m_Folder.Fd(), streamFile.c_str(), 0);
    }
    // The text of an execution is its page, whatever it holds.
    if (!appended || text.empty())
        return appended;
    if (!MakeSubfolder("pages"))
        return false;
    // A new stream's count starts at 0, so its first page is 1. The count is not reset between
    // steps, so a job that returns continues its numbering and does not overwrite earlier pages.
    const int page = ++m_Pages[stream];
    std::string error;
    // The local error can be dropped, because WriteFiles has already kept the failure through
    // Fail.
    return WriteFile("pages/" + stream + "-" + std::to_string(page) + ".html",
                     text.back() == '\n' ? text : text + "\n", error);
}

bool ResultsFolder::WriteFile(const std::string& name, const std::string& content, std::string& error, bool keep)
{
    if (!WriteFiles({{name, content}}, error))
        return false;
    if (keep) {
        // Opened after the rename, so the descriptor holds the file that now has the final name.
        m_Kept[name].reset(new Descriptor);
        OpenIn(*m_Kept[name], name, O_RDONLY | O_NOFOLLOW);
    }
    return true;
}

bool ResultsFolder::WriteFiles(const std::vector<std::pair<std::string, std::string>>& files, std::string& error)
{
    if (m_Folder.Fd() < 0) {
        error = "there is no results folder";
        return false;
    }
    // An index no file has, standing for "nothing failed"; both loops stop as soon as failed
    // differs from it.
    const size_t none = files.size();
    size_t failed = none, written = 0, renamed = 0;
    int reason = 0;
    for (size_t i = 0; i < files.size() && failed == none; ++i) {
        Descriptor file;
        // Set before the open, so the cleanup also removes a temporary whose writing failed
        // halfway.
        written = i + 1;
        if (!OpenIn(file, PartName(files[i].first), O_WRONLY | O_CREAT | O_TRUNC) ||
            !WriteAll(file.Fd(), files[i].second) || !file.Close()) {
            // Saved at once, since closing the descriptor at the end of the block may change
            // errno.
            reason = errno;
            failed = i;
        }
    }
    // Renaming starts only when all temporaries are complete. If the second of three renames
    // fails, renamed is 1, and the cleanup removes the first file under its final name and the
    // other two under their temporary ones.
    for (size_t i = 0; i < files.size() && failed == none; ++i) {
        if (::renameat(m_Folder.Fd(), PartName(files[i].first).c_str(), m_Folder.Fd(), files[i].first.c_str()) != 0) {
            reason = errno;
            failed = i;
        } else {
            renamed = i + 1;
        }
    }
    if (failed == none)
        return true;
    // Neither a file beside nor one of the set alone stays.
    for (size_t i = 0; i < written; ++i)
        ::unlinkat(m_Folder.Fd(), (i < renamed ? files[i].first : PartName(files[i].first)).c_str(), 0);
    // The unlinks may have changed errno, which WriteError reads.
    errno = reason;
    error = WriteError(m_Path + "/" + files[failed].first);
    return Fail(error);
}

bool ResultsFolder::CheckKeptFiles()
{
    if (m_Folder.Fd() < 0)
        return false;
    std::map<std::string, const Descriptor*> kept = {{"log.txt", &m_Log}, {"timings.csv", &m_Timings}};
    for (const auto& file : m_Kept)
        kept[file.first] = file.second.get();
    std::vector<std::string> gone;
    for (const auto& file : kept) {
        struct stat held {}, named {};
        // A file counts as gone when its name is missing or leads to another device or inode.
        // Links are not followed, so a symbolic link in its place counts as gone even if it points
        // to the same file. A descriptor of -1 has nothing to compare and is passed over.
        if (file.second->Fd() >= 0 &&
            (::fstat(file.second->Fd(), &held) != 0 ||
             ::fstatat(m_Folder.Fd(), file.first.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
             held.st_dev != named.st_dev || held.st_ino != named.st_ino))
            gone.push_back(file.first);
    }
    if (gone.empty())
        return true;
    std::string names;
    // Joins the names as "a", "a and b" or "a, b and c", in the sorted order of the map.
    for (size_t i = 0; i < gone.size(); ++i)
        names += (i == 0 ? "" : i + 1 == gone.size() ? " and " : ", ") + gone[i];
    return Fail(names + (gone.size() == 1 ? " was" : " were") + " removed from " + m_Path + " while the test ran");
}

}  // namespace zrvconsole
