/* rt_internal.h - what the runtime's own files share and nobody else uses. */
#pragma once

#include <cstddef>

/* Resizes the slot that rt_temp handed out last and returns it (it may move);
 * null when memory runs out, the old slot then stays as it was. */
char *rt_temp_resize(size_t size);
