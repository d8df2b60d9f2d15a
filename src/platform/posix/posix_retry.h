// Opening a descriptor so that a signal arriving mid-call does not pass for
// a failure; the file code, the folder lock and the settings open this way.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>

// O_CLOEXEC is always added: nothing opened here leaks into what the program
// launches unless it is handed on on purpose.
inline int OpenRetrying(int folder, const char* name, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = openat(folder, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
