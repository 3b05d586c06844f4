/* rt_assoc.cpp - associative arrays with text keys: a plain vector of
 * records that is put in order again before every search (at the cost of
 * a look when it already is) and then bisected.
 * There is no index between operations and no removal.
 *
 * Two kinds share one implementation (the templates below): integer arrays,
 * whose values are wide enough for a widget handle, and text arrays, whose
 * values are owned heap texts. The widget registry is made of such arrays.
 */
#include "runtime/runtime.h"

#include <algorithm>
#include <type_traits>
#include <cstdlib>
#include <cstring>

namespace {

/* Null keys first, then byte order (strcmp compares unsigned bytes). */
int key_compare(const char *a, const char *b)
{
    if (!a || !b)
        return (a != nullptr) - (b != nullptr);
    return strcmp(a, b);
}

template <typename Array>
auto *find(Array *array, const char *key)
{
    auto *first = array->records, *last = array->records + array->count;
    auto before = [](const auto &x, const auto &y) { return key_compare(x.key, y.key) < 0; };
    /* A vector in order stays as it is, and the usual disorder, one record
     * appended since the last search, is mended by moving that record to
     * its place; only more disorder takes a whole sort. */
    auto *disorder = std::is_sorted_until(first, last, before);
    if (disorder + 1 == last)
        std::rotate(std::upper_bound(first, disorder, *disorder, before), disorder, last);
    else if (disorder != last)
        std::sort(first, last, before);
    long lo = 0, hi = array->count - 1;
    while (lo <= hi) {
        long mid = lo + (hi - lo) / 2;
        int c = key_compare(array->records[mid].key, key);
        if (c == 0)
            return &array->records[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return static_cast<decltype(first)>(nullptr);
}

template <typename Array>
auto *add(Array *array, const char *key)
{
    using record = std::remove_reference_t<decltype(*array->records)>;
    auto *grown = static_cast<record *>(realloc(array->records, (array->count + 1) * sizeof(record)));
    if (!grown)
        return static_cast<record *>(nullptr);
    array->records = grown;
    record *r = &array->records[array->count++];
    r->key = key ? strdup(key) : nullptr;
    r->value = {};
    return r;
}

} // namespace

rt_assoc_int_record *rt_assoc_find(rt_assoc_int *array, const char *key) { return find(array, key); }
rt_assoc_text_record *rt_assoc_find(rt_assoc_text *array, const char *key) { return find(array, key); }
rt_assoc_int_record *rt_assoc_add(rt_assoc_int *array, const char *key) { return add(array, key); }
rt_assoc_text_record *rt_assoc_add(rt_assoc_text *array, const char *key) { return add(array, key); }

intptr_t rt_assoc_lookup(rt_assoc_int *array, const char *key)
{
    rt_assoc_int_record *r = find(array, key);
    return r ? r->value : 0;
}

const char *rt_assoc_lookup(rt_assoc_text *array, const char *key)
{
    rt_assoc_text_record *r = find(array, key);
    return r && r->value ? r->value : "";
}

void rt_assoc_set(rt_assoc_int *array, const char *key, intptr_t value)
{
    rt_assoc_int_record *r = find(array, key);
    if (!r) {
        add(array, key);
        r = find(array, key);
    }
    if (r)
        r->value = value;
}

void rt_assoc_set(rt_assoc_text *array, const char *key, const char *value)
{
    rt_assoc_text_record *r = find(array, key);
    if (!r) {
        add(array, key);
        r = find(array, key);
    }
    if (!r)
        return;
    const char *v = value ? value : "";
    size_t len = strlen(v);
    char *copy = strdup(v); /* the value may be the record's own text */
    char *grown = copy ? static_cast<char *>(realloc(r->value, len + 1)) : nullptr;
    if (grown) {
        memcpy(grown, copy, len + 1);
        r->value = grown;
    }
    free(copy);
}
