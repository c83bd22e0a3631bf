// Test controls of the component stand-ins (the runtime and the components
// it creates), all read from the environment at each call:
//
//   YV_XPCOM_EVENTS=<file>      every call, text hand-out and free, and object
//                               end is appended to <file> as one JSON line
//   YV_XPCOM_FAIL=<call>[:<result>][,...]
//                               the named calls fail with <result> (decimal
//                               or 0x-hex, default 0x80004005)
//   YV_XPCOM_SUCCESS=<n>        successful calls return n (>= 0) instead of 0
//
// An event line is {"event":"<name>","main":<true when made on the
// process's main thread>, "<key>":"<value>", ...}.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "yv_xpcom/Xpcom.h"

namespace yv_xpcom::standin {

using EventField = std::pair<std::string, std::string>;

// Appends one event line to the event file, when one is named.
void RecordEvent(std::string_view event, const std::vector<EventField>& fields = {});

// The result `call` is set to fail with, or 0 when it is not.
nsresult InjectedFailure(std::string_view call);

// What a successful call returns.
nsresult SuccessResult();

// Records the call and gives its injected failure or the success result.
nsresult EnterCall(std::string_view call, const std::vector<EventField>& fields = {});

// The value of an environment setting, empty when unset.
std::string Setting(const char* name);

// True when the setting is present and not "0".
bool SettingOn(const char* name);

}  // namespace yv_xpcom::standin
