// The runtime's wide-string routines for UTF-16 strings.
#include "win32.h"

namespace {

// The platform's debug runtime fills what a copy leaves of the room it is
// told of, so that a room larger than the buffer shows at once. The
// sanitized build does the same, where a write past a buffer is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFillTheRest = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kFillTheRest = true;
#else
constexpr bool kFillTheRest = false;
#endif
#else
constexpr bool kFillTheRest = false;
#endif

void fill_the_rest(WCHAR* dest, SIZE_T from, SIZE_T capacity) {
  if (kFillTheRest)
    for (SIZE_T i = from; i < capacity; ++i) dest[i] = 0xfefe;
}

}  // namespace

errno_t wcscpy_s(WCHAR* dest, SIZE_T capacity, const WCHAR* src) {
  if (!dest || capacity == 0) return LUMETTE_EINVAL;
  if (!src) {
    dest[0] = 0;
    return LUMETTE_EINVAL;
  }
  for (SIZE_T i = 0; i < capacity; ++i) {
    dest[i] = src[i];
    if (src[i] == 0) {
      fill_the_rest(dest, i + 1, capacity);
      return 0;
    }
  }
  dest[0] = 0;
  return LUMETTE_ERANGE;
}

errno_t wcscat_s(WCHAR* dest, SIZE_T capacity, const WCHAR* src) {
  if (!dest || capacity == 0) return LUMETTE_EINVAL;
  SIZE_T end = 0;
  while (end < capacity && dest[end] != 0) ++end;
  if (end == capacity) {  // the destination was not terminated within capacity
    dest[0] = 0;
    return LUMETTE_EINVAL;
  }
  if (!src) {
    dest[0] = 0;
    return LUMETTE_EINVAL;
  }
  for (SIZE_T i = 0; end + i < capacity; ++i) {
    dest[end + i] = src[i];
    if (src[i] == 0) {
      fill_the_rest(dest, end + i + 1, capacity);
      return 0;
    }
  }
  dest[0] = 0;
  return LUMETTE_ERANGE;
}

SIZE_T wcslen(const WCHAR* s) {
  SIZE_T n = 0;
  while (s[n]) ++n;
  return n;
}

const WCHAR* wcsstr(const WCHAR* haystack, const WCHAR* needle) {
  if (!*needle) return haystack;
  for (; *haystack; ++haystack) {
    const WCHAR* h = haystack;
    const WCHAR* n = needle;
    while (*h && *n && *h == *n) ++h, ++n;
    if (!*n) return haystack;
  }
  return nullptr;
}

WCHAR* wcsstr(WCHAR* haystack, const WCHAR* needle) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(haystack), needle));
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return (*a > *b) - (*a < *b);
}
