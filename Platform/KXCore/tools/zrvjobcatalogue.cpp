// zrvjobcatalogue LIST OUTPUT: writes the catalogue of the jobs the agent's
// libraries hold, as a C++ source the console compiles in. It loads what
// the agent loads (the SQL core, then each plug-in of LIST, a benchmark
// list the build makes of its plug-ins) and asks them as the agent's check
// does. The file is rewritten only when its content changes.
#include "KXBenchmarkManager.h"
#include "KXJobCatalogue.h"
#include "KXLibrary.h"

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

namespace {

// The names of the classes registered; false with error set when a name
// is registered twice (its plug-in could not be told).
bool ClassNames(std::set<std::string>& names, std::string& error)
{
    names.clear();
    for (const wxClassInfo* info = wxClassInfo::GetFirst(); info; info = info->GetNext())
        if (!names.insert(KXString(info->GetClassName()).ToUTF8()).second) {
            error = "the class " + KXString(info->GetClassName()).ToUTF8() + " is registered twice";
            return false;
        }
    return true;
}

// The classes of names that a test can name, as the agent sees them.
kxtestdef::StoredJobCatalogue::Classes Describe(const std::set<std::string>& names,
                                                 const kxrun::LoadedJobCatalogue& loaded)
{
    kxtestdef::StoredJobCatalogue::Classes classes;
    for (const std::string& name : names) {
        const kxtestdef::JobClass c = loaded.Class(name, std::string());
        if (c.kind != kxtestdef::JobClass::None)
            classes[name] = c;
    }
    return classes;
}

// Each plug-in's classes are those its loading added.
bool AddBenchmarks(kxtestdef::StoredJobCatalogue& catalogue, const kxrun::LoadedJobCatalogue& loaded,
                   std::set<std::string>& known, std::string& error)
{
    for (const CBenchmarkInfo& info : PDNGetBenchmarkManager()->GetBenchmarks()) {
        const std::string name = info.m_szLibrary.ToUTF8();
        kxtestdef::StoredJobCatalogue::Library library;
        for (int all = 0; all < 2; ++all)
            if (loaded.BenchmarkJobs(name, all, 1.0, library.jobs[all], error) != kxtestdef::JobCatalogue::Known)
                return false;
        std::set<std::string> now, added;
        if (!ClassNames(now, error))
            return false;
        for (const std::string& c : now)
            if (known.insert(c).second)
                added.insert(c);
        library.classes = Describe(added, loaded);
        catalogue.AddLibrary(name, library);
    }
    return true;
}

// text as a C++ string literal, in lines.
std::string Literal(const std::string& text)
{
    std::ostringstream out;
    size_t column = 0;
    out << "    \"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out << '\\' << c;
        else if (u >= 0x20 && u < 0x7f)
            out << c;
        else
            out << '\\' << static_cast<char>('0' + (u >> 6)) << static_cast<char>('0' + ((u >> 3) & 7))
                << static_cast<char>('0' + (u & 7));
        if (++column % 100 == 0)
            out << "\"\n    \"";
    }
    out << "\"";
    return out.str();
}

std::string Source(const std::string& json)
{
    return "// Made by zrvjobcatalogue from the built libraries.\n"
           "namespace zrvconsole {\n\n"
           "extern const char kBuiltJobCatalogue[];\n"
           "const char kBuiltJobCatalogue[] =\n" +
           Literal(json) + ";\n\n}  // namespace zrvconsole\n";
}

bool WriteIfChanged(const std::string& path, const std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    if (in && old.str() == content)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zrvjobcatalogue LIST OUTPUT.cpp\n";
        return 2;
    }
    if (KXLoadLibrary(L"KXDBCore") == 0) {
        std::cerr << "zrvjobcatalogue: " << KXGetLibraryError().ToUTF8() << "\n";
        return 1;
    }
    if (!PDNGetBenchmarkManager()->Read(KXString::FromUTF8(argv[1]))) {
        std::cerr << "zrvjobcatalogue: the benchmark list " << argv[1] << " cannot be read\n";
        return 1;
    }
    const kxrun::LoadedJobCatalogue loaded;
    kxtestdef::StoredJobCatalogue catalogue;
    std::set<std::string> known;
    std::string error;
    if (ClassNames(known, error))
        catalogue.CoreClasses() = Describe(known, loaded);
    if (!error.empty() || !AddBenchmarks(catalogue, loaded, known, error)) {
        std::cerr << "zrvjobcatalogue: " << error << "\n";
        return 1;
    }
    if (!WriteIfChanged(argv[2], Source(catalogue.ToJson().dump()))) {
        std::cerr << "zrvjobcatalogue: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
