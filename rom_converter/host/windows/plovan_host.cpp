// plovan's start on Windows. The arguments are taken in UTF-16 as the C
// runtime splits them, without its pattern expansion, and kept as UTF-8;
// files are opened by their UTF-16 names, so that any name works whatever
// the process code page is; the output file is locked against other
// writers, and waited for while another program holds it.
#include "plovan_host.h"
#include "rom_converter.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

extern "C" {
int _dowildcard = 0;

// msvcrt's splitting of the UTF-16 command line, which its narrow start-up
// does in the process code page.
struct CrtStartupInfo {
    int new_mode;
};
int __cdecl __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***environment, int expand_patterns,
                           CrtStartupInfo *start);
}

namespace {

// A command line holds at most 32,767 UTF-16 units, so at most 16,384
// arguments, and a UTF-16 unit takes at most 3 bytes of UTF-8.
constexpr int command_line_capacity = 32768;

struct ArgumentState {
    char text[3 * command_line_capacity];
    char *arguments[command_line_capacity / 2 + 1];
    wchar_t name[name_field_size];
};
ArgumentState state;

// `text` in UTF-16 at `out`; false when it does not fit.
bool to_wide(const char *text, wchar_t *out, int capacity) {
    return MultiByteToWideChar(CP_UTF8, 0, text, -1, out, capacity) > 0;
}

}  // namespace

// Replaces the arguments, which the C runtime has read in the process code
// page, by those of the UTF-16 command line. The C runtime keeps
// descriptors 0 to 2 for the standard handles even when the process was
// started without them, so no file that plovan opens takes their place.
void start_host(int &argc, char **&argv) {
    int count = 0;
    wchar_t **wide = nullptr;
    wchar_t **environment = nullptr;
    CrtStartupInfo start{0};
    if (__wgetmainargs(&count, &wide, &environment, 0, &start) < 0 || wide == nullptr) return;
    char *out = state.text;
    const char *const end = state.text + sizeof state.text;
    int kept = 0;
    for (; kept < count && wide[kept] != nullptr; ++kept) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[kept], -1, out, int(end - out), nullptr, nullptr);
        if (bytes <= 0) return;
        state.arguments[kept] = out;
        out += bytes;
    }
    state.arguments[kept] = nullptr;
    argc = kept;
    argv = state.arguments;
}

int open_file(const char *name, int flags, int mode) {
    if (!to_wide(name, state.name, name_field_size)) return -1;
    return _wopen(state.name, flags, mode);
}

namespace {

// The volume and the file's number there, which every link to it shares.
FileIdentity identity_of(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return {0, 0, false};
    return {info.dwVolumeSerialNumber,
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

// The name in state.name leads to the file open on `fd`: no other program
// removed or renamed it since it was opened. A device has no identity to
// compare and is taken as it is.
bool name_leads_to(int fd) {
    const FileIdentity held = identity_of(HANDLE(_get_osfhandle(fd)));
    if (!held.known) return true;
    const HANDLE named = CreateFileW(state.name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    const bool same = same_file(identity_of(named), held);
    CloseHandle(named);
    return same;
}

}  // namespace

FileIdentity identify_file(int fd) { return identity_of(HANDLE(_get_osfhandle(fd))); }

// Another program keeps the file from this one: it has it open without
// sharing, or holds a lock on it.
bool held_by_another(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// A lock on every byte the file may ever hold; Windows ends it when the
// file is closed. A file that cannot be locked is written unlocked. The
// name is opened anew at each try, and a file locked after its holder
// removed or renamed it is let go.
int open_locked_output(const char *name) {
    if (!to_wide(name, state.name, name_field_size)) return -1;
    const ULONGLONG give_up = GetTickCount64() + output_wait_milliseconds;
    for (;;) {
        const int fd = _wopen(state.name, O_WRONLY | O_CREAT | O_BINARY, new_file_mode);
        DWORD error = _doserrno;
        if (fd >= 0) {
            OVERLAPPED from_the_start{};
            if (LockFileEx(HANDLE(_get_osfhandle(fd)), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                           MAXDWORD, MAXDWORD, &from_the_start)) {
                if (name_leads_to(fd)) return fd;
            } else {
                error = GetLastError();
                if (!held_by_another(error)) return fd;
            }
            _close(fd);
        } else if (!held_by_another(error)) {
            return -1;
        }
        if (GetTickCount64() >= give_up) return output_held;
        Sleep(5);
    }
}

bool empty_output(int fd) {
    return _chsize_s(fd, 0) == 0 || GetFileType(HANDLE(_get_osfhandle(fd))) != FILE_TYPE_DISK;
}
