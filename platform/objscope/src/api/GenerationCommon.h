// What the implementation of both generations includes before the
// generation's namespace is opened.
#pragma once

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/ApiVersion.h"
#include "archive/ArchiveReader.h"
#include "core/LoadedFile.h"
#include "core/ReaderCore.h"
#include "model/Handles.h"
#include "model/ObjectModel.h"
#include "trace/CallTrace.h"
