// Basic types shared by every library of the agent.
#pragma once

#include <cstdint>
#include <cstddef>

#define KX_EXPORT __attribute__((visibility("default")))

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef long long __int64;
typedef std::intptr_t INT_PTR;
typedef long HRESULT;
typedef unsigned int UINT;
typedef unsigned long DWORD;

#define KX_UNUSED(x) (void)(x)
