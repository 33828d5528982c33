// The TPC-C plug-in's jobs on the scripted client.
#pragma once

#include "OraPluginTestSupport.h"

#include "KXLibrary.h"
#include "ScriptedRandom.h"

#include <sstream>

namespace tpccora {

inline CKXLibrary& Plugin()
{
    static CKXLibrary library(L"tpcc_oracle");
    return library;
}

// A new benchmark object of the plug-in; the caller owns it.
inline PDNBenchmark* NewBenchmark() { return kxtest::NewBenchmark(Plugin()); }

class PluginTest : public oraplugin::PluginTest {
protected:
    PluginTest() : oraplugin::PluginTest(Plugin()) {}
};

}  // namespace tpccora
