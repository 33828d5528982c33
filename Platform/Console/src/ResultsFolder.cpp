#include "ResultsFolder.h"

#include "KXProtocolWire.h"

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
    std::string out;
    for (unsigned char c : name)
        out += (std::isalnum(c) || c == '-' || c == '.') ? static_cast<char>(c) : '_';
    if (out.empty() || out[0] == '.')
        out.insert(out.begin(), '_');
    return out.substr(0, 100);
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

void ResultsFolder::ResultText(int user, const std::string& job, const std::string& text)
{
    if (m_Path.empty())
        return;
    const std::string stream = "user" + std::to_string(user) + "-" + FilePart(job);
    MakeFolder(m_Path + "/streams");
    if (std::FILE* f = std::fopen((m_Path + "/streams/" + stream + ".txt").c_str(), "a")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    size_t begin = 0, end = 0;
    for (size_t from = 0; kxproto::NextResultPage(text, from, begin, end); from = begin + 1) {
        MakeFolder(m_Path + "/pages");
        const int page = ++m_Pages[stream];
        WriteFile("pages/" + stream + "-" + std::to_string(page) + ".html", text.substr(begin, end - begin) + "\n");
    }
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
