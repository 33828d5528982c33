// The TPC-H plug-in's jobs on the scripted client.
#pragma once

#include "OraPluginTestSupport.h"

#include "KXLibrary.h"

namespace tpchora {

inline CKXLibrary& Plugin()
{
    static CKXLibrary library(L"tpch_oracle");
    return library;
}

// A new benchmark object of the plug-in; the caller owns it.
inline PDNBenchmark* NewBenchmark() { return kxtest::NewBenchmark(Plugin()); }

class PluginTest : public oraplugin::PluginTest {
protected:
    PluginTest() : oraplugin::PluginTest(Plugin()) {}
};

}  // namespace tpchora
