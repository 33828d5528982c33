#include "ResultsFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

namespace zrvconsole {

namespace {

bool MakeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

bool MakeFolders(const std::string& path)
{
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        MakeFolder(path.substr(0, pos));
    return MakeFolder(path);
}

// The length of the UTF-8 character at text[i] with its code point in cp;
// 0 when none starts there (a stray byte, an overlong form, a surrogate).
size_t Utf8Char(const std::string& text, size_t i, char32_t& cp)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    cp = lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    return cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : n;
}

// Whether a file name keeps the character beyond ASCII: not a control,
// a blank, an invisible format character (direction marks among them) or
// a special.
bool KeptBeyondAscii(char32_t cp)
{
    static const char32_t dropped[][2] = {
        {0x80, 0xA0},     {0xAD, 0xAD},     {0x61C, 0x61C},   {0x1680, 0x1680}, {0x180E, 0x180E},
        {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF},
        {0xFFF0, 0xFFFF}, {0xE0000, 0xE007F},
    };
    for (const auto& range : dropped)
        if (cp >= range[0] && cp <= range[1])
            return false;
    return true;
}

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

ResultsFolder::~ResultsFolder() { Close(); }

void ResultsFolder::Close()
{
    if (m_pLog)
        std::fclose(m_pLog);
    if (m_pTimings)
        std::fclose(m_pTimings);
    m_pLog = m_pTimings = nullptr;
}

void ResultsFolder::Discard()
{
    if (m_Path.empty())
        return;
    Close();
    // Nothing but what Create and the caller wrote before the run is there.
    for (const char* name : {"log.txt", "timings.csv", "test.json"})
        ::unlink((m_Path + "/" + name).c_str());
    ::rmdir(m_Path.c_str());
    m_Path.clear();
}

std::string ResultsFolder::FilePart(const std::string& name)
{
    const size_t kMaxBytes = 100;
    std::string out = name.empty() || name[0] == '.' ? "_" : "";
    for (size_t i = 0, n = 1; i < name.size(); i += n) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        std::string piece;
        if (c < 0x80) {
            n = 1;
            piece = std::isalnum(c) || c == '-' || c == '.' ? std::string(1, static_cast<char>(c)) : "_";
        } else {
            char32_t cp = 0;
            n = Utf8Char(name, i, cp);
            const bool kept = n > 0 && KeptBeyondAscii(cp);
            n = std::max<size_t>(n, 1);
            piece = kept ? name.substr(i, n) : std::string(n, '_');
        }
        if (out.size() + piece.size() > kMaxBytes)
            break;
        out += piece;
    }
    return out;
}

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

bool ResultsFolder::Create(const std::string& base, const std::string& testName, std::string& error)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    if (!MakeFolders(base)) {
        error = "cannot create the results folder " + base + ": " + std::strerror(errno);
        return false;
    }
    const std::string stem = base + "/" + FilePart(testName) + "-" + stamp;
    for (int n = 1; n < 1000; ++n) {
        m_Path = n == 1 ? stem : stem + "-" + std::to_string(n);
        if (::mkdir(m_Path.c_str(), 0777) == 0)
            break;
        if (errno != EEXIST) {
            error = "cannot create the results folder " + m_Path + ": " + std::strerror(errno);
            return false;
        }
    }
    m_pLog = std::fopen((m_Path + "/log.txt").c_str(), "w");
    m_pTimings = std::fopen((m_Path + "/timings.csv").c_str(), "w");
    if (!m_pLog || !m_pTimings) {
        error = "cannot write in the results folder " + m_Path + ": " + std::strerror(errno);
        return false;
    }
    std::fputs("step,end_s,job,count,failures,avg_ms,p50_ms,p95_ms,p99_ms,max_ms,avg_response_ms\n", m_pTimings);
    return true;
}

void ResultsFolder::Log(const std::string& line)
{
    if (m_pLog) {
        std::fputs((line + "\n").c_str(), m_pLog);
        std::fflush(m_pLog);
    }
}

void ResultsFolder::Timing(int step, double endSeconds, const std::string& job, const kxmeasure::JobTally& tally)
{
    if (!m_pTimings)
        return;
    std::fprintf(m_pTimings, "%d,%.3f,%s,%llu,%llu", step, endSeconds, CsvField(job).c_str(),
                 static_cast<unsigned long long>(tally.Count()), static_cast<unsigned long long>(tally.Failures()));
    // Times only where something succeeded.
    if (tally.Successes() > 0)
        std::fprintf(m_pTimings, ",%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\n", tally.AverageMs(), tally.QuantileMs(0.5),
                     tally.QuantileMs(0.95), tally.QuantileMs(0.99), tally.MaxMs(), tally.AverageResponseMs());
    else
        std::fputs(",,,,,,\n", m_pTimings);
    // Rows come a few a second; the file shows the run as it goes.
    std::fflush(m_pTimings);
}

void ResultsFolder::ResultText(int user, const std::string& job, const std::string& text, bool setup)
{
    if (m_Path.empty())
        return;
    const JobParts& parts = setup ? m_SetupParts : m_JobParts;
    const auto part = parts.find(job);
    const std::string stream =
        "user" + std::to_string(user) + "-" + (part != parts.end() ? part->second : FilePart(job));
    MakeFolder(m_Path + "/streams");
    if (std::FILE* f = std::fopen((m_Path + "/streams/" + stream + ".txt").c_str(), "a")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // The text of an execution is its page, whatever it holds.
    if (text.empty())
        return;
    MakeFolder(m_Path + "/pages");
    const int page = ++m_Pages[stream];
    WriteFile("pages/" + stream + "-" + std::to_string(page) + ".html", text.back() == '\n' ? text : text + "\n");
}

bool ResultsFolder::WriteFile(const std::string& name, const std::string& content)
{
    if (m_Path.empty())
        return false;
    std::FILE* f = std::fopen((m_Path + "/" + name).c_str(), "w");
    if (!f)
        return false;
    const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace zrvconsole
