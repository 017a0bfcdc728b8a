// What is known of a file on disk, to notice when another program changed it.
#pragma once

#include <platform/disk_stamp.hpp>

namespace penwright::doc {

// `modified`: last-write time in 100-nanosecond units since 1601-01-01 UTC; `size` in bytes.
using DiskStamp = platform::DiskStamp;

}  // namespace penwright::doc
