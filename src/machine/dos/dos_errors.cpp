/*
 * Sorts host error numbers into DOS results: trouble with the medium or the device (EROFS, EIO, a
 * drive that does not answer) is marked for the critical-error call, while a refusal of the
 * request itself comes back as a plain result.
 */
#include "machine/dos/dos_errors.hpp"

#include <cerrno>

namespace machine {

HostErrorMapping map_host_error(int host_errno, bool writing, DosError missing) {
    // The critical code is only a filler here, since `critical` is false.
    auto plain = [](DosError e) { return HostErrorMapping{e, false, CriticalError::general_failure}; };
    auto critical = [](DosError e, CriticalError c) { return HostErrorMapping{e, true, c}; };
    switch (host_errno) {
    case 0: return plain(DosError::ok);
    case ENOENT: return plain(missing);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return plain(DosError::path_not_found);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
    case EMLINK:
    case EINVAL:
    // A full disk or directory: DOS refuses the new entry.
    case ENOSPC:
    case EDQUOT: return plain(DosError::access_denied);
    case EMFILE:
    case ENFILE: return plain(DosError::too_many_open_files);
    case EBADF: return plain(DosError::invalid_handle);
    case EXDEV: return plain(DosError::not_same_device);
    case EROFS: return critical(DosError::write_protected, CriticalError::write_protected);
    case EIO:
        // Only EIO looks at `writing`: a failed read gives read_fault both as result and as
        // critical code.
        return writing ? critical(DosError::write_fault, CriticalError::write_fault)
                       : critical(DosError::read_fault, CriticalError::read_fault);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN: return critical(DosError::drive_not_ready, CriticalError::drive_not_ready);
    // An errno not listed becomes a plain refusal.
    default: return plain(DosError::access_denied);
    }
}

}  // namespace machine
