// The benchmark list of the agent and the loading of benchmark plug-ins.
//
// The list is the plain text file "zrvagent.benchmarks" installed beside
// the libraries (see KXDriverManager.h). One plug-in a line:
//   <library base name> <driver number> <name...>
// Blank lines and lines starting with '#' are ignored. Only listed
// plug-ins are loaded.
#pragma once

#include "KXBenchmark.h"

#include <memory>
#include <vector>

struct KX_EXPORT CBenchmarkInfo {
    KXString m_szLibrary;       // base name: lib<m_szLibrary>.so
    unsigned int m_nDriverID = 0;
    KXString m_szName;
};

class KX_EXPORT CBenchmarkArray {
public:
    CBenchmarkArray();
    ~CBenchmarkArray();
    CBenchmarkArray(const CBenchmarkArray&) = delete;
    CBenchmarkArray& operator=(const CBenchmarkArray&) = delete;

    // Replaces the list with the installed one. FALSE (the list left empty,
    // the reason logged) when the file is missing or a line is invalid.
    BOOL Read();
    BOOL Read(const KXString& path);

    // The plug-in of that library (compared without regard to case).
    BOOL Lookup(const KXString& library, CBenchmarkInfo& info) const;
    std::vector<CBenchmarkInfo> GetBenchmarks() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

KX_EXPORT CBenchmarkArray* PDNGetBenchmarkManager();

// A listed benchmark plug-in, loaded, with the benchmark object its
// GetBenchmarkClassInfo created. Destroying it deletes the object (and the
// jobs the object holds) before the library is unloaded.
class KX_EXPORT CBenchmarkPlugin {
public:
    CBenchmarkPlugin() : m_hLibrary(nullptr), m_pBenchmark(nullptr) {}
    ~CBenchmarkPlugin() { Unload(); }
    CBenchmarkPlugin(const CBenchmarkPlugin&) = delete;
    CBenchmarkPlugin& operator=(const CBenchmarkPlugin&) = delete;

    // FALSE with GetError telling why.
    BOOL Load(const KXString& library);
    void Unload();
    PDNBenchmark* GetBenchmark() const { return m_pBenchmark; }
    const KXString& GetError() const { return m_szError; }

private:
    void* m_hLibrary;
    PDNBenchmark* m_pBenchmark;
    KXString m_szError;
};
