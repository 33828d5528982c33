// Base of the objects that can be inspected and changed remotely.
#pragma once

#include "KXRest.h"

#include <vector>

// The property rows an object publishes, in order.
typedef std::vector<REST_PROPERTY_ENTRY> REST_PROPERTY_TABLE;

class KX_EXPORT CRestObject {
public:
    enum { HTTP_METHOD_NOT_ALLOWED = 405 };

    CRestObject() {}
    virtual ~CRestObject() {}

    // Appends the object's property rows; the base has none.
    virtual void GetPropertyTable(REST_PROPERTY_TABLE& table) { (void)table; }
    virtual int DoPost(Context& context, KXString& response)
    {
        (void)context;
        (void)response;
        return HTTP_METHOD_NOT_ALLOWED;
    }
    virtual int DoDelete(Context& context, KXString& response)
    {
        (void)context;
        (void)response;
        return HTTP_METHOD_NOT_ALLOWED;
    }
    virtual bool IsValid() { return true; }
    virtual bool Apply() { return true; }
};

// Property rows whose getter copies a member into the caller's value
// (a KXString* for REST_PROPERTY_STRING, an int* for REST_PROPERTY_INT).
inline REST_PROPERTY_ENTRY KXStringProperty(const char* name, const KXString* value)
{
    return REST_PROPERTY_ENTRY{name, REST_PROPERTY_STRING, [value](void* out) {
                                   *static_cast<KXString*>(out) = *value;
                                   return true;
                               }};
}

inline REST_PROPERTY_ENTRY KXIntProperty(const char* name, const int* value)
{
    return REST_PROPERTY_ENTRY{name, REST_PROPERTY_INT, [value](void* out) {
                                   *static_cast<int*>(out) = *value;
                                   return true;
                               }};
}
