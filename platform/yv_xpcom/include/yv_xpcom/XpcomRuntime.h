// Entry points of the component runtime libyv_xpcom.
#pragma once

#include <cstddef>

#include "yv_xpcom/Xpcom.h"
#include "yv_xpcom/nsIComponentManager.h"

extern "C" {
// Stores an added reference to the process's component manager in *result.
nsresult YV_DV_NS_GetComponentManager(nsIComponentManager** result);
// Frees a text a component handed out; null is allowed.
void YV_DV_NS_Free(void* p);
// For components: a copy of `text` to hand out, to be freed by the caller
// with YV_DV_NS_Free; null when memory runs out.
char* YV_DV_NS_StrDup(const char* text);
}

#define NS_GetComponentManager YV_DV_NS_GetComponentManager
