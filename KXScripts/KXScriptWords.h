// Word tables of the name and address functions; read-only and shared by
// every function object. An entry is drawn by an index from 0 to count - 1.
#pragma once

#include "KXTypes.h"

#include <cstddef>

enum {
    kFirstnameCount = 254,
    kLastnameCount = 178,
    kSylCount = 174,
    kDomainCount = 191,
    kDomainSuffixCount = 52,
    kCompanySuffixCount = 29,
    kCountriesCount = 227,
    kCitiesCount = 255,
    kStatesCount = 51,
    kStreetPartCount = 55,
    kRoadTypeCount = 7,
    kLine2TypeCount = 3,
};

KX_EXPORT extern const wchar_t* const Firstname[kFirstnameCount];
KX_EXPORT extern const wchar_t* const Lastname[kLastnameCount];
KX_EXPORT extern const wchar_t* const Syl[kSylCount];
KX_EXPORT extern const wchar_t* const Domain[kDomainCount];
KX_EXPORT extern const wchar_t* const DomainSuffix[kDomainSuffixCount];
KX_EXPORT extern const wchar_t* const CompanySuffix[kCompanySuffixCount];
KX_EXPORT extern const wchar_t* const Countries[kCountriesCount];
KX_EXPORT extern const wchar_t* const Cities[kCitiesCount];
KX_EXPORT extern const wchar_t* const States[kStatesCount];
KX_EXPORT extern const wchar_t* const StreetPart[kStreetPartCount];
KX_EXPORT extern const wchar_t* const RoadType[kRoadTypeCount];
KX_EXPORT extern const wchar_t* const Line2Type[kLine2TypeCount];
