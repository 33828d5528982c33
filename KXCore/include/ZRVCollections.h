// Map, array and list templates with a position-based interface. They never
// own what pointer elements point to.
#pragma once

#include "KXString.h"

#include <wx/object.h>

#include <algorithm>
#include <list>
#include <map>
#include <vector>

// Wraps std::map, std::vector and std::list in classes derived from wxObject, whose positions are
// plain standard iterators. A walk over a map or list takes a start position, compares it with the
// end position before each step, and lets the GetNext calls advance it. The wrapped container is a
// public member, so callers can also work on it directly. Copying copies the elements, so two
// containers of pointers then refer to the same objects. The classes derived from the templates
// fix the element types for common uses. Nothing here locks, so threads that share a container
// must synchronise themselves.
template <typename K, typename V>
class CZRVMap : public wxObject {
public:
    typedef std::map<K, V> MapType;
    typedef typename MapType::iterator POSITION;
    typedef typename MapType::const_iterator CONSTPOSITION;
    typedef typename MapType::iterator PAIR;
    typedef typename MapType::const_iterator CONSTPAIR;

    CZRVMap() {}
    // The wxObject base starts fresh, so no reference-counted data is shared. Like the assignment,
    // this copies the pairs but not m_szLastError.
    CZRVMap(const CZRVMap& o) : wxObject(), m_ZRVMap(o.m_ZRVMap) {}
    CZRVMap& operator=(const CZRVMap& o)
    {
        m_ZRVMap = o.m_ZRVMap;
        return *this;
    }
    virtual ~CZRVMap() { RemoveAll(); }

    // Overwrites the value of an existing key. A new key first gets a default-made V that is then
    // assigned, so V needs a default constructor.
    bool SetAt(K key, V value)
    {
        m_ZRVMap[key] = value;
        return true;
    }
    // On a miss value keeps what the caller had in it, so a default can be set beforehand.
    bool Lookup(K key, V& value) const
    {
        if (m_ZRVMap.empty())
            return false;
        CONSTPOSITION it = m_ZRVMap.find(key);
        if (it == m_ZRVMap.end())
            return false;
        value = it->second;
        return true;
    }
    bool RemoveKey(K key) { return !m_ZRVMap.empty() && m_ZRVMap.erase(key) > 0; }
    void RemoveAll() { m_ZRVMap.clear(); }
    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_ZRVMap.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_ZRVMap.empty(); }

    POSITION GetStartPosition() { return m_ZRVMap.begin(); }
    CONSTPOSITION GetStartPosition() const { return m_ZRVMap.begin(); }
    POSITION GetEndPosition() { return m_ZRVMap.end(); }
    CONSTPOSITION GetEndPosition() const { return m_ZRVMap.end(); }
    // Copies the pair at pos, then advances. At the end it changes nothing and reports nothing, so
    // the loop must compare pos with GetEndPosition: with two pairs, pos equals the end after the
    // second call.
    void GetNextAssoc(POSITION& pos, K& key, V& value)
    {
        if (pos == m_ZRVMap.end())
            return;
        key = pos->first;
        value = pos->second;
        ++pos;
    }
    void GetNextAssoc(CONSTPOSITION& pos, K& key, V& value) const
    {
        if (pos == m_ZRVMap.end())
            return;
        key = pos->first;
        value = pos->second;
        ++pos;
    }
    PAIR PGetFirstAssoc() { return m_ZRVMap.begin(); }
    CONSTPAIR PGetFirstAssoc() const { return m_ZRVMap.begin(); }
    // Unlike GetNextAssoc this has no end check; pair must not be the end position already.
    void PGetNextAssoc(PAIR& pair) { ++pair; }
    void PGetNextAssoc(CONSTPAIR& pair) const { ++pair; }

    MapType m_ZRVMap;
    KXString m_szLastError;
};

typedef CZRVMap<KXString, void*> CZRVMapStringToPtr;
typedef CZRVMap<KXString, wxObject*> CZRVMapStringToOb;

// GetValue cannot tell a missing key from one stored with an empty text; Lookup can.
class KX_EXPORT CZRVMapStringToString : public CZRVMap<KXString, KXString> {
public:
    CZRVMapStringToString() {}
    CZRVMapStringToString(const CZRVMapStringToString& o) : CZRVMap<KXString, KXString>(o) {}
    CZRVMapStringToString& operator=(const CZRVMapStringToString& o)
    {
        CZRVMap<KXString, KXString>::operator=(o);
        return *this;
    }
    // The value of key, or an empty text.
    KXString GetValue(const KXString& key) const;
};

// ARG_T is the type in which values are passed in; small types such as pointers and integers can
// name themselves to go by value.
template <typename T, typename ARG_T = const T&>
class CZRVArray : public wxObject {
public:
    typedef typename std::vector<T>::iterator iterator;
    typedef typename std::vector<T>::const_iterator const_iterator;

    CZRVArray() {}
    CZRVArray(const CZRVArray& o) : wxObject(), m_arrayimpl(o.m_arrayimpl) {}
    CZRVArray& operator=(const CZRVArray& o)
    {
        m_arrayimpl = o.m_arrayimpl;
        return *this;
    }
    virtual ~CZRVArray() {}

    iterator begin() { return m_arrayimpl.begin(); }
    iterator end() { return m_arrayimpl.end(); }
    const_iterator begin() const { return m_arrayimpl.begin(); }
    const_iterator end() const { return m_arrayimpl.end(); }

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_arrayimpl.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_arrayimpl.empty(); }
    // The last valid index, so -1 for an empty array.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // A negative n counts as 0. Growing adds value-initialised elements (null for pointers, 0 for
    // numbers); shrinking drops elements from the end.
    void SetSize(INT_PTR n) { m_arrayimpl.resize(static_cast<size_t>(std::max<INT_PTR>(n, 0))); }
    void RemoveAll() { m_arrayimpl.clear(); }

    // Element i, or a default value for an index beyond the end.
    T GetAt(INT_PTR i) const
    {
        if (i < 0 || static_cast<size_t>(i) >= m_arrayimpl.size())
            return T();
        return m_arrayimpl[static_cast<size_t>(i)];
    }
    // An index outside the array is ignored; this never makes the array grow.
    void SetAt(INT_PTR i, ARG_T value)
    {
        if (i >= 0 && static_cast<size_t>(i) < m_arrayimpl.size())
            m_arrayimpl[static_cast<size_t>(i)] = value;
    }
    INT_PTR Add(ARG_T value)
    {
        m_arrayimpl.push_back(value);
        return GetSize() - 1;
    }
    // Returns the index of the first element added: appending to an array of 3 gives 3.
    INT_PTR Append(const CZRVArray& other)
    {
        INT_PTR first = GetSize();
        m_arrayimpl.insert(m_arrayimpl.end(), other.m_arrayimpl.begin(), other.m_arrayimpl.end());
        return first;
    }
    void Copy(const CZRVArray& other) { m_arrayimpl = other.m_arrayimpl; }
    // Throws std::out_of_range for a bad index, where GetAt gives a default value. A negative
    // index turns into a huge size_t and throws as well.
    T& operator[](INT_PTR i) { return m_arrayimpl.at(static_cast<size_t>(i)); }
    const T& operator[](INT_PTR i) const { return m_arrayimpl.at(static_cast<size_t>(i)); }
    // Clamps the index instead of refusing it: in an array of 3, index 10 appends at 3 and -2
    // inserts at 0.
    void InsertAt(INT_PTR i, ARG_T value)
    {
        i = std::clamp<INT_PTR>(i, 0, GetSize());
        m_arrayimpl.insert(m_arrayimpl.begin() + i, value);
    }
    // Later elements move down by one, so a loop that removes several should run from the last
    // index to the first.
    void RemoveAt(INT_PTR i)
    {
        if (i >= 0 && i < GetSize())
            m_arrayimpl.erase(m_arrayimpl.begin() + i);
    }

    std::vector<T> m_arrayimpl;
};

// Positions stay valid while other elements are added or removed; only removing the element itself
// invalidates its position.
template <typename T, typename ARG_T = const T&>
class CZRVList : public wxObject {
public:
    typedef typename std::list<T>::iterator iterator;
    typedef typename std::list<T>::const_iterator const_iterator;

    CZRVList() {}
    CZRVList(const CZRVList& o) : wxObject(), m_listimpl(o.m_listimpl) {}
    CZRVList& operator=(const CZRVList& o)
    {
        m_listimpl = o.m_listimpl;
        return *this;
    }
    virtual ~CZRVList() { RemoveAll(); }

    iterator GetHeadPosition() { return m_listimpl.begin(); }
    const_iterator GetHeadPosition() const { return m_listimpl.begin(); }
    // An empty list has no element before its end, so the end position stands for "none".
    iterator GetTailPosition() { return m_listimpl.empty() ? m_listimpl.end() : std::prev(m_listimpl.end()); }
    iterator GetEnd() { return m_listimpl.end(); }
    const_iterator GetEnd() const { return m_listimpl.end(); }
    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_listimpl.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_listimpl.empty(); }
    T& GetHead() { return m_listimpl.front(); }
    T& GetTail() { return m_listimpl.back(); }
    // Searches linearly with ==, which for pointers compares addresses; gives the end position
    // when nothing matches.
    iterator Find(ARG_T value) { return std::find(m_listimpl.begin(), m_listimpl.end(), value); }
    iterator FindIndex(INT_PTR n)
    {
        if (n < 0 || n >= GetCount())
            return m_listimpl.end();
        return std::next(m_listimpl.begin(), n);
    }
    // Returns the element at pos and advances pos.
    const T& GetNext(const_iterator& pos) const { return *pos++; }
    T& GetNext(iterator& pos) { return *pos++; }
    T& GetAt(iterator& pos) { return *pos; }
    void SetAt(iterator& pos, ARG_T value) { *pos = value; }
    // The value is copied first because erase destroys the element. pos then stands on the
    // following element, so a removing loop must not advance it again.
    T RemoveAt(iterator& pos)
    {
        T v = *pos;
        pos = m_listimpl.erase(pos);
        return v;
    }
    // The list must not be empty; the same holds for RemoveTail, GetHead and GetTail.
    T RemoveHead()
    {
        T v = m_listimpl.front();
        m_listimpl.pop_front();
        return v;
    }
    T RemoveTail()
    {
        T v = m_listimpl.back();
        m_listimpl.pop_back();
        return v;
    }
    iterator InsertBefore(iterator pos, ARG_T value) { return m_listimpl.insert(pos, value); }
    iterator InsertAfter(iterator pos, ARG_T value)
    {
        // There is nothing after the end position to step to, so inserting there appends.
        if (pos == m_listimpl.end())
            return m_listimpl.insert(pos, value);
        return m_listimpl.insert(std::next(pos), value);
    }
    void RemoveAll() { m_listimpl.clear(); }
    iterator AddHead(ARG_T value)
    {
        m_listimpl.push_front(value);
        return m_listimpl.begin();
    }
    // The returned position can be kept for a later SetAt, RemoveAt or insertion beside the
    // element.
    iterator AddTail(ARG_T value)
    {
        m_listimpl.push_back(value);
        return std::prev(m_listimpl.end());
    }
    void Copy(const CZRVList& other) { m_listimpl = other.m_listimpl; }

    std::list<T> m_listimpl;
};

class KX_EXPORT CZRVStringArray : public CZRVArray<KXString, const KXString&> {
public:
    // Index of text, or -1.
    INT_PTR Find(const KXString& text) const;
};

class KX_EXPORT CZRVUIntArray : public CZRVArray<unsigned int, unsigned int> {};

// Array of objects; owners delete the elements they put in.
class KX_EXPORT CZRVObArray : public CZRVArray<wxObject*, wxObject*> {
    // Needs the matching wxIMPLEMENT_DYNAMIC_CLASS in one source file, and lets wxWidgets create
    // the array by its class name.
    wxDECLARE_DYNAMIC_CLASS(CZRVObArray);
};

class KX_EXPORT CZRVStringList : public CZRVList<KXString, const KXString&> {};
// RemoveAll and the destructor drop only the pointers, so an owner must delete its objects before
// clearing the list.
class KX_EXPORT CZRVObList : public CZRVList<wxObject*, wxObject*> {};
