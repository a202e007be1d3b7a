#pragma once
// Local times are converted by the C library. glibc, when TZ is not set, reads the
// system's zone file again at every conversion (a stat per value: thousands for one
// list of documents); naming that same file in TZ makes it read once per run. A TZ
// already set, even empty, is left alone.

#include <QtGlobal>

inline void readLocalTimeZoneOnce()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}
