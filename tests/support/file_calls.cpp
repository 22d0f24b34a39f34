// Preloaded into a child process (LD_PRELOAD) to change what a few file calls do, so that a test
// can reach a moment or a path on purpose rather than by chance:
// - CORVANE_NO_TMPFILE=1: every open() that asks for O_TMPFILE fails as on a file system without
//   unnamed files, so the code's other way runs. (O_TMPFILE always comes with a mode, so the
//   fortified two-argument forms of open never carry it.)
// - CORVANE_STALL_AT=fsync or rename: the first such call says "stalled at NAME" on standard
//   error and never returns, so the test can kill the process at exactly that point.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool refuse_unnamed() {
    const char* value = std::getenv("CORVANE_NO_TMPFILE");
    return value && std::strcmp(value, "1") == 0;
}

void stall_if(const char* call) {
    static bool stalled = false;
    const char* at = std::getenv("CORVANE_STALL_AT");
    if (stalled || !at || std::strcmp(at, call) != 0)
        return;
    stalled = true;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "stalled at %s\n", call);
    if (::write(STDERR_FILENO, line, std::size_t(length)) == length)
        for (;;)
            ::pause();
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int forward_open(const char* name, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE && refuse_unnamed()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

mode_t mode_of(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    return forward_open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    return forward_open("open64", path, flags, mode);
}

int fsync(int fd) {
    stall_if("fsync");
    return next<int (*)(int)>("fsync")(fd);
}

int rename(const char* from, const char* to) {
    stall_if("rename");
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}
}
