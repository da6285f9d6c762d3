// CPtrArray and CTypedPtrArray: the class library's arrays of pointers. The array
// does not own what its elements point to.
#pragma once

#include <qlwin/types.h>

#include <vector>

// CPtrArray has no members; it only names the Base argument of CTypedPtrArray, and the template
// never uses Base.
class CPtrArray {};

template <class Base, class Type>
class CTypedPtrArray {
 public:
  int GetSize() const { return static_cast<int>(m_items.size()); }
  int GetCount() const { return GetSize(); }
  int GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_items.empty(); }
  // Indexes go through at(), so an index outside 0..GetUpperBound() throws std::out_of_range.
  Type GetAt(int index) const { return m_items.at(static_cast<size_t>(index)); }
  void SetAt(int index, Type value) { m_items.at(static_cast<size_t>(index)) = value; }
  Type& ElementAt(int index) { return m_items.at(static_cast<size_t>(index)); }
  Type operator[](int index) const { return GetAt(index); }
  Type& operator[](int index) { return ElementAt(index); }
  // Returns the index of the new pointer: 0 after the first Add.
  int Add(Type value) {
    m_items.push_back(value);
    return GetUpperBound();
  }
  // Erases count pointers from index on, closing the gap; the objects pointed to are not
  // destroyed.
  void RemoveAt(int index, int count = 1) { m_items.erase(m_items.begin() + index, m_items.begin() + index + count); }
  void RemoveAll() { m_items.clear(); }

 private:
  std::vector<Type> m_items;
};
