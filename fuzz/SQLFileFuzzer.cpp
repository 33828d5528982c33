// An SQL definition file, as the SQL-file job reads it: the whole file is
// checked, then every statement is read and its values taken apart.
#include "KXBindParameter.h"
#include "KXLatency.h"
#include "KXSQLFile.h"
#include "KXXMLArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Each input goes through a temporary file, since SAXParse is given a path. Only when Parse
// returns 0 are statements fetched, each as a string that a CXMLArchive of its own loads, and
// ReadStatement then extracts the fields. The values are discarded; the reading itself is what
// gets exercised.
void ReadStatement(CXMLArchive& ar)
{
    if (ar.FindNode(L"Statement") < 0)
        return;
    KXString type;
    ar.GetAttribute(L"SQLType", type);
    ar.PushNode();
    KXString name, sql, prepared;
    int flag = 0;
    double time = 0.0;
    CLatency latency;
    CBindParameterArray binds;
    ar >> CElement(L"NAME") >> name;
    ar >> CElement(L"SQL") >> sql;
    ar >> CElement(L"PREPAREDSQLNAME") >> prepared;
    ar >> CElement(L"EXECUTE_AFTER_PREPARE") >> flag;
    ar >> CElement(L"BASEXACTRESPONSETIME") >> time;
    ar >> CElement(L"LATENCY") >> latency;
    binds.ReadFrom(ar, L"BIND_PARAMETERS");
    ar.PopNode();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once per process; the process id keeps fuzzers running in parallel from overwriting
    // each other's input.
    static const std::string path = "/tmp/kx-sqlfile-fuzz-" + std::to_string(::getpid()) + ".xml";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes, so the parser finds the whole input on disk.
    std::fclose(f);

    SAXParse reader(1u << 20);
    if (reader.Parse(KXString(path)) == 0) {
        std::string statement;
        while (reader.GetNextStatement(&statement) == 0) {
            CXMLArchive archive(L"Statements", CKXArchive::load);
            if (archive.Parse(statement) >= 0)
                ReadStatement(archive);
        }
    }
    // Reached for rejected inputs too, so no file stays behind after a normal return.
    std::remove(path.c_str());
    return 0;
}
