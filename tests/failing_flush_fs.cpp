// A FUSE file system that passes a folder through, except that the close of
// a file with one of the chosen names fails with EIO, as a network file
// system's close fails when it cannot write the data back. With
// --refuse-flock, flock() fails with ENOLCK everywhere, as on file systems
// that have record locks only; record locks are then the kernel's own.
//
//   failing_flush_fs [--refuse-flock] FOLDER MOUNT_POINT [NAME...]
//
// It runs in the foreground until the mount point is unmounted.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Settings {
    std::string folder;
    std::vector<std::string> failing_names;
    bool refuse_flock = false;
};
Settings settings;

std::string in_folder(const char *path) { return settings.folder + path; }

int result_of(int value) { return value < 0 ? -errno : 0; }

int get_attributes(const char *path, struct stat *info, fuse_file_info *file) {
    return result_of(file != nullptr ? fstat(int(file->fh), info) : lstat(in_folder(path).c_str(), info));
}

int read_folder(const char *path, void *entries, fuse_fill_dir_t add, off_t, fuse_file_info *,
                fuse_readdir_flags) {
    DIR *folder = opendir(in_folder(path).c_str());
    if (folder == nullptr) return -errno;
    while (const dirent *entry = readdir(folder)) add(entries, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    closedir(folder);
    return 0;
}

int open_with(const char *path, fuse_file_info *file, int flags, mode_t mode) {
    const int fd = open(in_folder(path).c_str(), flags, mode);
    if (fd < 0) return -errno;
    file->fh = std::uint64_t(fd);
    return 0;
}

int open_file(const char *path, fuse_file_info *file) { return open_with(path, file, file->flags, 0); }

int create_file(const char *path, mode_t mode, fuse_file_info *file) {
    return open_with(path, file, file->flags | O_CREAT, mode);
}

int read_file(const char *, char *buffer, std::size_t size, off_t offset, fuse_file_info *file) {
    const ssize_t n = pread(int(file->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int write_file(const char *, const char *buffer, std::size_t size, off_t offset, fuse_file_info *file) {
    const ssize_t n = pwrite(int(file->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int truncate_file(const char *path, off_t size, fuse_file_info *file) {
    return result_of(file != nullptr ? ftruncate(int(file->fh), size) : truncate(in_folder(path).c_str(), size));
}

// Called at every close of a descriptor of the file.
int flush_file(const char *path, fuse_file_info *) {
    const char *name = std::strrchr(path, '/') + 1;
    for (const std::string &failing : settings.failing_names)
        if (failing == name) return -EIO;
    return 0;
}

int release_file(const char *, fuse_file_info *file) { return result_of(close(int(file->fh))); }

int lock_file(const char *, fuse_file_info *file, int operation) {
    if (settings.refuse_flock) return -ENOLCK;
    return result_of(flock(int(file->fh), operation));
}

int make_folder(const char *path, mode_t mode) { return result_of(mkdir(in_folder(path).c_str(), mode)); }
int remove_folder(const char *path) { return result_of(rmdir(in_folder(path).c_str())); }
int remove_file(const char *path) { return result_of(unlink(in_folder(path).c_str())); }

}  // namespace

int main(int argc, char **argv) {
    int next = 1;
    if (next < argc && std::strcmp(argv[next], "--refuse-flock") == 0) {
        settings.refuse_flock = true;
        ++next;
    }
    if (argc - next < 2) {
        std::fputs("usage: failing_flush_fs [--refuse-flock] FOLDER MOUNT_POINT [NAME...]\n", stderr);
        return 2;
    }
    settings.folder = argv[next];
    char *mount_point = argv[next + 1];
    for (int i = next + 2; i < argc; ++i) settings.failing_names.push_back(argv[i]);

    fuse_operations operations{};
    operations.getattr = get_attributes;
    operations.readdir = read_folder;
    operations.open = open_file;
    operations.create = create_file;
    operations.read = read_file;
    operations.write = write_file;
    operations.truncate = truncate_file;
    operations.flush = flush_file;
    operations.release = release_file;
    operations.flock = lock_file;
    operations.mkdir = make_folder;
    operations.rmdir = remove_folder;
    operations.unlink = remove_file;
    // In the foreground, one request at a time: every lock is taken without
    // waiting, so no request blocks the others.
    char program[] = "failing_flush_fs", foreground[] = "-f", single_thread[] = "-s";
    char *fuse_arguments[] = {program, foreground, single_thread, mount_point, nullptr};
    return fuse_main(4, fuse_arguments, &operations, nullptr);
}
