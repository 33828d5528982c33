// Whether the tests run in a sanitizer build, whose allocator answers a
// limit on the address space with a report of its own, not std::bad_alloc.
#pragma once

namespace kxtest {

inline bool UnderSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace kxtest
